/*
 * Volume names are worked out purely by editing the text of the name given, so nothing here tells
 * whether such a file exists. The RAR functions try the "partN" numbering first and fall back to
 * the old letter-and-digits extensions, because a "partN" name also ends in ".rar". Letters are
 * matched in any case and changed in place, which keeps the case of the name. An empty string
 * means that no next name can be formed. The ARJ flag test is separate and looks at a file's first
 * bytes.
 */
#include "archive/volume_names.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/ascii.h"

namespace dorvane {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  return EndsWithIgnoringAsciiCase(text, suffix);
}

/// Where "x.partN.rar" has its digits: their start and count.
std::optional<std::pair<size_t, size_t>> PartDigits(std::string_view name) {
  if (!EndsWithNoCase(name, ".rar")) return std::nullopt;
  const size_t end = name.size() - 4;
  size_t start = end;
  while (start > 0 && IsDigit(name[start - 1])) --start;
  // At least one digit is needed, and ".part" must stand right before it: "x.part.rar" and
  // "part1.rar" are both left to the plain ".rar" rule.
  if (start == end || !EndsWithNoCase(name.substr(0, start), ".part")) return std::nullopt;
  return std::make_pair(start, end - start);
}

/// An old-style later volume's extension: ".r00" to ".z99" (any case).
bool HasOldVolumeExtension(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view ext = name.substr(name.size() - 4);
  const char letter = AsciiLower(ext[1]);
  return ext[0] == '.' && letter >= 'r' && letter <= 'z' && IsDigit(ext[2]) && IsDigit(ext[3]);
}

// An ARJ header: its two signature bytes, its size, then the fields; the flags are the fifth.
constexpr unsigned char kArjSignature[] = {0x60, 0xEA};
constexpr size_t kArjFlagsOffset = 8;
constexpr unsigned char kArjVolumeFlag = 0x04;  // in the main header: a next volume follows

}  // namespace

std::string NextArjVolumeName(std::string_view name) {
  if (EndsWithNoCase(name, ".arj")) {
    // The extension's first letter decides the case of the whole new one: "X.Arj" gives "X.A01".
    const bool upper = name[name.size() - 3] == 'A';
    return std::string(name.substr(0, name.size() - 3)) + (upper ? "A01" : "a01");
  }
  if (name.size() < 4) return std::string();
  const std::string_view ext = name.substr(name.size() - 4);
  // "a00" is outside the sequence, and "a99" has no successor: carrying from it would push the
  // tens digit past '9'.
  if (ext[0] != '.' || AsciiLower(ext[1]) != 'a' || !IsDigit(ext[2]) || !IsDigit(ext[3]) ||
      ext.substr(2) == "00" || ext.substr(2) == "99") {
    return std::string();
  }
  std::string next(name);
  const size_t tens = next.size() - 2;
  // "x.a09" has its units at 9, so the tens go from 0 to 1 and the units back to 0, giving
  // "x.a10".
  if (next[tens + 1] != '9') {
    ++next[tens + 1];
  } else {
    ++next[tens];
    next[tens + 1] = '0';
  }
  return next;
}

bool ArjAnnouncesNextVolume(std::string_view head) {
  // The size test comes first and covers all three bytes read. The casts matter where char is
  // signed, since 0xEA would otherwise compare as a negative number.
  return head.size() > kArjFlagsOffset && static_cast<unsigned char>(head[0]) == kArjSignature[0] &&
         static_cast<unsigned char>(head[1]) == kArjSignature[1] &&
         (static_cast<unsigned char>(head[kArjFlagsOffset]) & kArjVolumeFlag) != 0;
}

std::string NextRarVolumeName(std::string_view name) {
  if (const auto digits = PartDigits(name)) {
    std::string next(name);
    const auto [start, count] = *digits;
    size_t at = start + count;
    // "x.part09.rar" turns its 9 into 0, then its 0 into 1, and returns "x.part10.rar" with the
    // width unchanged.
    while (at > start) {  // add one, carrying
      --at;
      if (next[at] != '9') {
        ++next[at];
        return next;
      }
      next[at] = '0';
    }
    // Reached when all the digits were nines and are now zeros: "part99" has become "part00" and
    // grows to "part100".
    next.insert(start, 1, '1');
    return next;
  }
  if (EndsWithNoCase(name, ".rar")) {
    const bool upper = name[name.size() - 3] == 'R';
    return std::string(name.substr(0, name.size() - 3)) + (upper ? "R00" : "r00");
  }
  if (HasOldVolumeExtension(name)) {
    std::string next(name);
    const size_t ext = next.size() - 4;
    if (next[ext + 3] != '9') {
      ++next[ext + 3];
    } else if (next[ext + 2] != '9') {
      ++next[ext + 2];
      next[ext + 3] = '0';
    } else if (AsciiLower(next[ext + 1]) != 'z') {
      // The last digit is 9 here as well, so "x.R99" becomes "x.S00"; after "z99" the names run
      // out.
      ++next[ext + 1];
      next[ext + 2] = next[ext + 3] = '0';
    } else {
      return std::string();
    }
    return next;
  }
  return std::string();
}

bool IsLaterRarVolumeName(std::string_view name) {
  if (const auto digits = PartDigits(name)) {
    const std::string_view number = name.substr(digits->first, digits->second);
    // Compared as text after the leading zeros, so a long number cannot overflow: "001" is left as
    // "1", the first volume, "010" as "10", a later one, and "000" has nothing left and is not
    // later.
    return number.find_first_not_of('0') != std::string_view::npos &&
           number.substr(number.find_first_not_of('0')) != "1";
  }
  return HasOldVolumeExtension(name);
}

}  // namespace dorvane
