/*
 * Builds and inspects the file trees of the archive tests. A directory is flattened into one map,
 * so a test compares a whole extraction at once. Archives are made in two ways: zips are assembled
 * byte by byte in memory with the checksum and little-endian helpers, while gzip and LZMA data
 * come from shell tools and then have their headers rewritten. The fixture's methods resolve
 * against the test's own directory, so its zips and commands stay there.
 */
#include "archive_test_util.h"

#include <gtest/gtest.h>

#include "library_fixture.h"

namespace dorvane::testing {

std::map<std::string, std::string> TreeOf(const std::filesystem::path& root) {
  std::map<std::string, std::string> tree;
  // A missing root gives the same empty map as an empty directory; a test that must tell them
  // apart checks for existence itself.
  if (!std::filesystem::exists(root)) return tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // Lexically: a link is named where it stands, not where it leads.
    const std::string relative = entry.path().lexically_relative(root).generic_string();
    // Links are tested first because is_directory follows them and would record a link to a
    // directory as a plain directory.
    if (entry.is_symlink()) {
      tree[relative + "@"] = std::filesystem::read_symlink(entry.path()).string();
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
    // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

void Put16(std::string& out, uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

}  // namespace

std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries,
                      bool utf8_flag) {
  std::string local, central;
  const uint32_t flags = utf8_flag ? 0x800 : 0;
  for (const auto& [name, data] : entries) {
    // Taken before the entry is appended, since the central record must point at the start of its
    // local header. After x.txt holding "x", the next offset is 30 + 5 + 1 = 36.
    const auto offset = static_cast<uint32_t>(local.size());
    const uint32_t crc = Crc32(data);
    const auto size = static_cast<uint32_t>(data.size());
    Put32(local, 0x04034b50);
    Put16(local, 10), Put16(local, flags), Put16(local, 0), Put16(local, 0), Put16(local, 0x21);
    // Stored data is not compressed, so both size fields hold the same number.
    Put32(local, crc), Put32(local, size), Put32(local, size);
    Put16(local, static_cast<uint32_t>(name.size())), Put16(local, 0);
    local += name + data;
    Put32(central, 0x02014b50);
    Put16(central, 20), Put16(central, 10), Put16(central, flags), Put16(central, 0);
    Put16(central, 0), Put16(central, 0x21);
    Put32(central, crc), Put32(central, size), Put32(central, size);
    Put16(central, static_cast<uint32_t>(name.size()));
    Put16(central, 0), Put16(central, 0), Put16(central, 0), Put16(central, 0);
    Put32(central, 0), Put32(central, offset);
    central += name;
  }
  std::string zip = local + central;
  Put32(zip, 0x06054b50);
  Put16(zip, 0), Put16(zip, 0);
  Put16(zip, static_cast<uint32_t>(entries.size())),
      Put16(zip, static_cast<uint32_t>(entries.size()));
  // The central directory follows the local entries directly, so the size of local is also the
  // offset where it starts.
  Put32(zip, static_cast<uint32_t>(central.size())),
      Put32(zip, static_cast<uint32_t>(local.size()));
  Put16(zip, 0);
  return zip;
}

std::string GzipWithStoredName(const std::filesystem::path& scratch, const std::string& name,
                               const std::string& data) {
  const auto plain = scratch / "gzip-source";
  WriteFile(plain, data);
  RunTool("gzip -n -c " + Quoted(plain) + " > " + Quoted(scratch / "gzip-source.gz"));
  std::string gzip = ReadFile(scratch / "gzip-source.gz");
  // With -n gzip writes no name, which leaves a header of exactly 10 bytes; the new name goes
  // right behind it.
  gzip[3] = static_cast<char>(gzip[3] | 0x08);  // FNAME: a zero-terminated name follows
  return gzip.substr(0, 10) + name + '\0' + gzip.substr(10);
}

std::string Quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

std::string Lzma86Of(const std::filesystem::path& scratch, const std::string& data) {
  const auto plain = scratch / "lzma86-source";
  WriteFile(plain, data);
  RunTool("xz --format=lzma -k -c " + Quoted(plain) + " > " + Quoted(scratch / "lzma86.lzma"));
  std::string lzma = ReadFile(scratch / "lzma86.lzma");
  // .lzma: 5 property bytes, an 8-byte size (xz writes "unknown"), the stream.
  EXPECT_GT(lzma.size(), 13u);
  std::string result(1, '\0');
  result += lzma.substr(0, 5);
  // The real size replaces the one xz wrote, lowest byte first, so a reader knows where the data
  // ends.
  uint64_t size = data.size();
  for (int i = 0; i < 8; ++i) result += static_cast<char>((size >> (8 * i)) & 0xFF);
  result += lzma.substr(13);
  return result;
}

void ExtractionTest::Zip(const std::filesystem::path& archive, const Tree& files) {
  // The map hands its files over sorted by name, and that becomes the order of the items in the
  // zip.
  const std::vector<std::pair<std::string, std::string>> entries(files.begin(), files.end());
  WriteFile(dir.path() / archive, StoredZip(entries));
}

void ExtractionTest::Sh(const std::string& command) {
  RunTool("cd " + Quoted(dir.path()) + " && " + command);
}

}  // namespace dorvane::testing
