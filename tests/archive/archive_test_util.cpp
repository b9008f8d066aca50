/*
 * Builds small zip and gzip archives byte by byte in strings, and brings directory trees and
 * program output into forms that tests can compare. The builders append little-endian fields
 * through Put16 and Put32 and take checksums from Crc32; ZipWithUnicodePath prepares just an extra
 * field and leaves the archive itself to StoredZip. RunSevenZip and Sh start outside programs
 * instead.
 */
#include "archive_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#endif

#include "library_fixture.h"
#include "run_program.h"

namespace dorvane::testing {

std::map<std::string, std::string> TreeOf(const std::filesystem::path& root) {
  std::map<std::string, std::string> tree;
  // A root that does not exist gives the same empty map as an empty directory; tests that care
  // must check existence themselves.
  if (!std::filesystem::exists(root)) return tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // Lexically: a link is named where it stands, not where it leads.
    const std::string relative = GenericUtf8Text(entry.path().lexically_relative(root));
    // Asked before is_directory, which follows links and would list a link to a folder as a
    // folder. A link up in sub to ../f becomes "sub/up@" with the text "../f".
    if (entry.is_symlink()) {
      tree[relative + "@"] = Utf8Text(std::filesystem::read_symlink(entry.path()));
    } else if (entry.is_directory()) {
      tree[relative + "/"] = "";
    } else {
      tree[relative] = ReadFile(entry.path());
    }
  }
  return tree;
}

void MakeSampleTree(const std::filesystem::path& root) {
  WriteFile(root / "x.txt", "x");
  WriteFile(root / "sub" / "y.txt", "y");
}

namespace {

uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFF;
  for (unsigned char byte : data) {
    crc ^= byte;
    // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
    // mixed in without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

void Put16(std::string& out, uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

// Low half first: 0x04034b50 is written as the bytes 50 4b 03 04, the "PK" mark of a zip entry.
void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

}  // namespace

std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries,
                      bool utf8_flag, const std::string& extra) {
  std::string local, central;
  const uint32_t flags = utf8_flag ? 0x800 : 0;
  for (const auto& [name, data] : entries) {
    // Taken before this entry's header is appended, since the central record must point at that
    // header. With no extra, x.txt holding "x" takes 30 + 5 + 1 bytes, so a second entry starts at
    // 36.
    const auto offset = static_cast<uint32_t>(local.size());
    const uint32_t crc = Crc32(data);
    const auto size = static_cast<uint32_t>(data.size());
    Put32(local, 0x04034b50);
    // Method 0 means stored, which is why both sizes below are equal. Date 0x21 is day 1 of month
    // 1; a zero day or month would be no valid date.
    Put16(local, 10), Put16(local, flags), Put16(local, 0), Put16(local, 0), Put16(local, 0x21);
    Put32(local, crc), Put32(local, size), Put32(local, size);
    Put16(local, static_cast<uint32_t>(name.size()));
    Put16(local, static_cast<uint32_t>(extra.size()));
    local += name + extra + data;
    Put32(central, 0x02014b50);
    Put16(central, 20), Put16(central, 10), Put16(central, flags), Put16(central, 0);
    Put16(central, 0), Put16(central, 0x21);
    Put32(central, crc), Put32(central, size), Put32(central, size);
    Put16(central, static_cast<uint32_t>(name.size()));
    Put16(central, static_cast<uint32_t>(extra.size()));
    Put16(central, 0), Put16(central, 0), Put16(central, 0);
    Put32(central, 0), Put32(central, offset);
    central += name + extra;
  }
  std::string zip = local + central;
  Put32(zip, 0x06054b50);
  Put16(zip, 0), Put16(zip, 0);
  Put16(zip, static_cast<uint32_t>(entries.size())),
      Put16(zip, static_cast<uint32_t>(entries.size()));
  // The central directory follows the local part directly, so the length of local is also its
  // offset.
  Put32(zip, static_cast<uint32_t>(central.size())),
      Put32(zip, static_cast<uint32_t>(local.size()));
  Put16(zip, 0);
  return zip;
}

std::string ZipWithUnicodePath(const std::string& stored_name, const std::string& unicode_name,
                               bool matching) {
  std::string field;
  field += '\x01';  // version
  // Flipping one bit is enough to make the checksum differ from that of the stored name.
  Put32(field, Crc32(stored_name) ^ (matching ? 0 : 1));
  field += unicode_name;
  std::string extra;
  Put16(extra, 0x7075);
  Put16(extra, static_cast<uint32_t>(field.size()));
  return StoredZip({{stored_name, "data"}}, false, extra + field);
}

std::string GzipWithStoredName(const std::string& name, const std::string& data) {
  std::string gzip = "\x1f\x8b\x08\x08";  // deflate, FNAME: a zero-terminated name follows
  Put32(gzip, 0);                         // no time
  // Added as a char: a string literal would end at its zero and append nothing.
  gzip += '\0';
  gzip += '\x03';  // Unix
  gzip += name + '\0';
  // One final stored block holds the data (up to 64 KiB).
  gzip += '\x01';
  Put16(gzip, static_cast<uint32_t>(data.size()));
  // A stored block repeats its length with the bits inverted: 4 bytes of data give 0x0004, then
  // 0xFFFB.
  Put16(gzip, ~static_cast<uint32_t>(data.size()) & 0xFFFF);
  gzip += data;
  Put32(gzip, Crc32(data));
  Put32(gzip, static_cast<uint32_t>(data.size()));
  return gzip;
}

std::string Quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

std::filesystem::path ToolFile(const std::string& name) {
  return std::filesystem::path(DORVANE_ARCHIVE_TOOL_FILES) / name;
}

void CopyToolFiles(const std::string& recipe, const std::filesystem::path& to) {
  for (const auto& entry : std::filesystem::directory_iterator(ToolFile(recipe))) {
    if (entry.path().filename() == "src") continue;
    std::filesystem::copy(
        entry.path(), to / entry.path().filename(),
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
  }
}

std::string SpreadItemName(const std::string& folder, int i, int folders) {
  // Appended a part at a time: GCC 12 warns falsely of overlapping copies otherwise.
  std::string name = folder;
  // With 8 folders item 11 goes to folder 3, as 11 % 8 is 3; folders must not be 0.
  name += std::to_string(i % folders);
  name += "/f";
  name += std::to_string(i);
  return name;
}

std::string ShownItemName(std::string name) {
#ifdef _WIN32
  std::replace(name.begin(), name.end(), '/', '\\');
#endif
  return name;
}

SevenZipRun RunSevenZip(const std::vector<std::string>& args,
                        const std::filesystem::path& archive) {
#ifdef _WIN32
  const std::filesystem::path program = DORVANE_BINARY_DIR "/7z.exe";
#else
  const std::filesystem::path program = "7z";
#endif
  std::vector<std::string> words = args;
  words.push_back(archive.string());
  TempDir scratch;
  const auto output = scratch.path() / "output.txt";
  ProgramStreams streams;
  streams.output = output;
  SevenZipRun run;
  run.status = RunProgram(program, words, streams);
  run.output = ReadFile(output);
  // Windows line ends become plain "\n", so tests can match the same text on each platform.
  std::erase(run.output, '\r');
  return run;
}

void ExtractionTest::Zip(const std::filesystem::path& archive, const Tree& files) {
  // The map is sorted by name, so entries are stored in that order, not in the order a test lists
  // them.
  const std::vector<std::pair<std::string, std::string>> entries(files.begin(), files.end());
  WriteFile(dir.path() / archive, StoredZip(entries));
}

void ExtractionTest::Sh(const std::string& command) {
  RunTool("cd " + Quoted(dir.path()) + " && " + command);
}

std::string MissingLibraryCause() {
#ifdef _WIN32
  char text[512] = {};
  // Without IGNORE_INSERTS the call would try to fill the message's placeholders, for which no
  // arguments are given.
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 ERROR_MOD_NOT_FOUND, 0, text, sizeof text, nullptr);
  std::string cause = text;
  // System messages end in a line break, which would split the error that quotes them; the empty
  // check also covers a call that wrote nothing.
  while (!cause.empty() && (cause.back() == '\n' || cause.back() == '\r' || cause.back() == ' ')) {
    cause.pop_back();
  }
  return cause;
#else
  return "cannot open shared object file: No such file or directory";
#endif
}

}  // namespace dorvane::testing
