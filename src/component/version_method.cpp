// FileVers: the file version and company name of an executable or library, with its
// modification date and time, in one text separated by ";".
#include "component/version_method.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include "component/files_methods.h"
#include "platform/files.h"
#include "platform/hex.h"
#include "platform/regional_settings.h"
#include "platform/text.h"
#include "platform/version_resource.h"

namespace dorvane {
namespace {

// Builds one text from a file's version resource and its last-write time. ReadVersionText goes
// through the resource's pairs of language and code page, looks up the kVersionKeys in each and
// joins what it finds, and FileVersionText turns an exception from it into a fixed answer.
// FileVers lets only existing .EXE and .DLL files through, then appends the date text to the
// version text.
constexpr char kNoVersionInfo[] = "NO_VERSION_INFO";
constexpr const char* kVersionKeys[] = {"FileVersion", "CompanyName"};

std::string Hex4(uint16_t number) {
  std::string text;
  AppendHex(text, number, 4);
  return text;
}

/// The text without the characters of code 0 to 32 at either end.
std::string Trimmed(const std::string& text) {
  // Without the cast, bytes from 128 up would be negative where char is signed and would count as
  // blank, so national letters would be cut off the ends.
  auto is_blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && is_blank(text[begin])) ++begin;
  while (end > begin && is_blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string ReadVersionText(const NativePath& path) {
  if (path.empty() || !FileExistsTest(path)) return kNoVersionInfo;
  const std::optional<std::vector<uint8_t>> info = ReadVersionInfo(path);
  if (!info) return kNoVersionInfo;
  const auto translations = QueryVersionBytes(*info, "\\\\VarFileInfo\\\\Translation");
  if (!translations) return kNoVersionInfo;

  std::vector<std::string> values;
  // Each translation takes four bytes; a shorter remainder at the end is ignored.
  for (size_t at = 0; at + 4 <= translations->size(); at += 4) {
    const auto& table = *translations;
    // Both numbers are stored low byte first. Bytes 09 04 00 00 give language 0x0409 and code page
    // 0, so the block is StringFileInfo\04090000\.
    const auto language = static_cast<uint16_t>(table[at] | (table[at + 1] << 8));
    const auto code_page = static_cast<uint16_t>(table[at + 2] | (table[at + 3] << 8));
    const std::string block = "StringFileInfo\\" + Hex4(language) + Hex4(code_page) + "\\";
    for (const char* key : kVersionKeys) {
      const auto value = QueryVersionText(*info, block + key);
      // A key the block lacks adds nothing, not even an empty place, so the number of fields in
      // the answer varies.
      if (value) values.push_back(ToAnsi(*value));
    }
  }

  std::string joined;
  // Every value gets a separator and the last one is dropped: "1.2 " and "Firm" give "1.2;Firm". A
  // blank value keeps its place, so "1.2" and " " give "1.2;".
  for (const std::string& value : values) joined += Trimmed(value) + ";";
  if (!joined.empty()) joined.pop_back();
  return joined;
}

}  // namespace

std::string FileVersionText(const NativePath& path) {
  try {
    return ReadVersionText(path);
  } catch (const std::exception&) {
    // FileVers adds its own separator after this, so such an answer begins with ";;" and the date
    // follows.
    return ";";
  }
}

DateTime FileChangeTime(const NativePath& path) {
  const std::optional<FoundEntry> entry = FindFirst(path);
  if (!entry || entry->is_directory || !entry->last_write) return 0;
  const DosDateTime stamp = *entry->last_write;
  // The high half holds the date and the low half the time, with seconds halved to fit five bits.
  // The stamp 0x5A21645C gives year 1980 + 45, month 1, day 1, and 12:34 with 2 * 28 = 56 seconds.
  const uint32_t date = stamp >> 16;
  const uint32_t time = stamp & 0xFFFF;
  const auto value =
      EncodeDateTime(static_cast<int>(1980 + (date >> 9)), static_cast<int>((date >> 5) & 0xF),
                     static_cast<int>(date & 0x1F), static_cast<int>(time >> 11),
                     static_cast<int>((time >> 5) & 0x3F), static_cast<int>(2 * (time & 0x1F)));
  // Fields that form no real date, such as month 0, end as 0 like an unreadable time.
  return value.value_or(0);
}

std::optional<std::u16string> FileVers(const NativePath& file) {
  const std::string extension = UpperAnsi(AsciiExtensionOf(file));
  // The extension is upper-cased first, so "tool.exe" passes as well.
  if (!FileExistsTest(file) || (extension != ".EXE" && extension != ".DLL")) return std::nullopt;
  std::string answer = FileVersionText(file);
  answer += ";";
  answer += DateTimeText(FileChangeTime(file), LoadedRegionalSettings());
  return FromAnsi(answer);
}

}  // namespace dorvane
