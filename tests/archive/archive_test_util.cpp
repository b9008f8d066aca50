#include "archive_test_util.h"

#include <gtest/gtest.h>

#include "library_fixture.h"

namespace dorvane::testing {

std::map<std::string, std::string> TreeOf(const std::filesystem::path& root) {
  std::map<std::string, std::string> tree;
  if (!std::filesystem::exists(root)) return tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string relative = std::filesystem::relative(entry.path(), root).generic_string();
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
  uint64_t size = data.size();
  for (int i = 0; i < 8; ++i) result += static_cast<char>((size >> (8 * i)) & 0xFF);
  result += lzma.substr(13);
  return result;
}

}  // namespace dorvane::testing
