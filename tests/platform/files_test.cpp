#include "platform/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "library_fixture.h"

namespace dorvane {
namespace {

using testing::ReadFile;
using testing::RunTool;
using testing::TempDir;
using testing::WriteFile;

#ifdef _WIN32
// Windows names an extension after the last "\\" or ":" only, and a search for "*" finds the
// directory's own "." entry first.
constexpr bool kSlashIsSeparator = false;
constexpr bool kStarFindsAFile = false;
#else
constexpr bool kSlashIsSeparator = true;
constexpr bool kStarFindsAFile = true;
#endif

TEST(ExtensionOfTest, TakesTheLastDotAfterTheLastSeparator) {
  const struct {
    const char* name;
    const char* extension;
  } cases[] = {
      {"a.zip", ".zip"},
      {"dir.d/file", kSlashIsSeparator ? "" : ".d/file"},
      {"dir.d\\file", ""},
      {"c:file", ""},
      {"x.tar.gz", ".gz"},
      {"noext", ""},
      {"dir/.hidden", ".hidden"},
      {"a.", "."},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtensionOf(c.name), c.extension) << c.name;
}

TEST(FileExistsTest, WildcardsAndDirectoriesAndDates) {
  TempDir dir;
  WriteFile(dir.path() / "b.txt", "b");
  WriteFile(dir.path() / "a.txt", "a");
  std::filesystem::create_directory(dir.path() / "sub.txt");
  EXPECT_TRUE(FileExistsTest(dir / "a.txt"));
  EXPECT_TRUE(FileExistsTest(dir / "?.txt"));
  EXPECT_EQ(FileExistsTest(dir / "*"), kStarFindsAFile);
  EXPECT_FALSE(FileExistsTest(dir / "s*"));  // the first match is a directory
  EXPECT_FALSE(FileExistsTest(dir / "sub.txt"));
  EXPECT_FALSE(FileExistsTest(dir / "[ab].txt"));  // only * and ? are wildcards
  EXPECT_FALSE(FileExistsTest(dir / "missing"));
  EXPECT_FALSE(FileExistsTest(""));

  // A last-write time outside what a DOS date-time can hold fails the test.
  const std::string old = dir / "old.txt";
  WriteFile(old, "x");
  using namespace std::chrono;
  std::filesystem::last_write_time(old, file_clock::from_sys(sys_seconds{sys_days{1978y / 6 / 1}}));
  EXPECT_FALSE(FileExistsTest(old));
}

TEST(CreateFileBeneathTest, MakesMissingDirectories) {
  TempDir root;
  File nested = CreateFileBeneath(root.path().string(), {"a", "b", "c.txt"});
  ASSERT_TRUE(nested);
  ASSERT_TRUE(nested.WriteAll("abc", 3));
  ASSERT_TRUE(nested.Close());
  EXPECT_EQ(ReadFile(root.path() / "a" / "b" / "c.txt"), "abc");
  std::filesystem::create_directory(root.path() / "taken");
  EXPECT_FALSE(CreateFileBeneath(root.path().string(), {"taken"}));
}

#ifdef _WIN32
TEST(CreateFileBeneathTest, RefusesNamesWindowsReadsAsSomethingElse) {
  TempDir root;
  const std::vector<std::vector<std::string>> refused = {
      {"CON"},         {"nul.txt"},
      {"sub", "COM1"}, {"a:stream"},
      {"..."},         {"x", "trailing."},
      {"sp "},         {"w*"},
      {"q?"},          {"sub", "..", "..", "escape.txt"}};
  for (const auto& parts : refused) {
    EXPECT_FALSE(CreateFileBeneath(root.path().string(), parts)) << parts.back();
  }
  EXPECT_FALSE(std::filesystem::exists(root.path().parent_path() / "escape.txt"));
}

TEST(CreateFileBeneathTest, ReplacesWhatStandsInTheFilesPlace) {
  TempDir outside;
  TempDir root;
  // A hard link is replaced, not written through; a read-only file is replaced too.
  WriteFile(outside.path() / "target", "keep");
  std::filesystem::create_hard_link(outside.path() / "target", root.path() / "hard");
  WriteFile(root.path() / "locked", "old");
  std::filesystem::permissions(root.path() / "locked", std::filesystem::perms::owner_read);
  for (const char* name : {"hard", "locked"}) {
    SCOPED_TRACE(name);
    File file = CreateFileBeneath(root.path().string(), {name});
    ASSERT_TRUE(file);
    ASSERT_TRUE(file.WriteAll("new", 3));
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadFile(root.path() / name), "new");
  }
  EXPECT_EQ(ReadFile(outside.path() / "target"), "keep");
}
#else
TEST(CreateFileBeneathTest, NeverLeavesTheRoot) {
  TempDir outside;
  TempDir root;
  std::filesystem::create_directory_symlink(outside.path(), root.path() / "escape");
  EXPECT_FALSE(CreateFileBeneath(root.path().string(), {"escape", "x.txt"}));
  EXPECT_FALSE(std::filesystem::exists(outside.path() / "x.txt"));

  // A link in the file's own place is replaced, its target untouched.
  WriteFile(outside.path() / "target", "keep");
  std::filesystem::create_symlink(outside.path() / "target", root.path() / "link");
  File replaced = CreateFileBeneath(root.path().string(), {"link"});
  ASSERT_TRUE(replaced);
  ASSERT_TRUE(replaced.WriteAll("new", 3));
  ASSERT_TRUE(replaced.Close());
  EXPECT_EQ(ReadFile(outside.path() / "target"), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(root.path() / "link"));
  EXPECT_EQ(ReadFile(root.path() / "link"), "new");

  // A pipe or a hard link in the file's place is replaced, without waiting for a reader and
  // without writing through the link.
  RunTool("mkfifo " + (root / "pipe"));
  File over_pipe = CreateFileBeneath(root.path().string(), {"pipe"});
  ASSERT_TRUE(over_pipe);
  EXPECT_TRUE(std::filesystem::is_regular_file(root.path() / "pipe"));
  std::filesystem::create_hard_link(outside.path() / "target", root.path() / "hard");
  File over_hard_link = CreateFileBeneath(root.path().string(), {"hard"});
  ASSERT_TRUE(over_hard_link);
  ASSERT_TRUE(over_hard_link.WriteAll("new", 3));
  EXPECT_EQ(ReadFile(outside.path() / "target"), "keep");

  File nested = CreateFileBeneath(root.path().string(), {"a", "b", "c.txt"});
  ASSERT_TRUE(nested);
  EXPECT_TRUE(std::filesystem::is_regular_file(root.path() / "a" / "b" / "c.txt"));
}
#endif

}  // namespace
}  // namespace dorvane
