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

}  // namespace

std::string NextRarVolumeName(std::string_view name) {
  if (const auto digits = PartDigits(name)) {
    std::string next(name);
    const auto [start, count] = *digits;
    size_t at = start + count;
    while (at > start) {  // add one, carrying
      --at;
      if (next[at] != '9') {
        ++next[at];
        return next;
      }
      next[at] = '0';
    }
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
    return number.find_first_not_of('0') != std::string_view::npos &&
           number.substr(number.find_first_not_of('0')) != "1";
  }
  return HasOldVolumeExtension(name);
}

}  // namespace dorvane
