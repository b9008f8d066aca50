#include "platform/files.h"

#include "platform/directory.h"
#include "platform/temporary_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "library_fixture.h"

namespace dorvane {
namespace {

/// A name as directories take it (UTF-16 on Windows).
NativeString Name(const char* text) {
  return NativePath(text).native();
}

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

TEST(DirectoryTest, MakesMissingDirectoriesAndNewFilesOnly) {
  TempDir root;
  const Directory top = Directory::Open(root.path().string());
  ASSERT_TRUE(top);
  const Directory b = top.OpenChild(Name("a"), true).OpenChild(Name("b"), true);
  ASSERT_TRUE(b);
  EXPECT_EQ(b.path(), JoinPath(JoinPath(root.path().string(), "a"), "b"));
  File file = b.CreateNew(Name("c.txt"));
  ASSERT_TRUE(file);
  ASSERT_TRUE(file.WriteAll("abc", 3));
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(ReadFile(root.path() / "a" / "b" / "c.txt"), "abc");
  EXPECT_FALSE(b.CreateNew(Name("c.txt")));  // never opens what is there
  EXPECT_FALSE(top.OpenChild(Name("missing"), false));
  WriteFile(root.path() / "file", "x");
  EXPECT_FALSE(top.OpenChild(Name("file"), true));
  EXPECT_EQ(top.Status(Name("file")).type, EntryType::kFile);
  EXPECT_EQ(top.Status(Name("a")).type, EntryType::kDirectory);
  EXPECT_EQ(top.Status(Name("nothing")).type, EntryType::kMissing);
}

TEST(DirectoryTest, RemovesAFileOnlyWhileItsNameHoldsIt) {
  TempDir root;
  const Directory top = Directory::Open(root.path().string());
  ASSERT_TRUE(top);
  WriteFile(root.path() / "a.zip", "first");
  const FileIdentity first = top.Status(Name("a.zip")).identity;
  // Another file put in its place since is left as it is.
  WriteFile(root.path() / "b.zip", "second");
  std::filesystem::rename(root.path() / "b.zip", root.path() / "a.zip");
  ASSERT_NE(top.Status(Name("a.zip")).identity, first);
  EXPECT_TRUE(top.RemoveIfSame(Name("a.zip"), first));
  EXPECT_EQ(ReadFile(root.path() / "a.zip"), "second");
  // The file looked at goes; one gone already is gone.
  EXPECT_TRUE(top.RemoveIfSame(Name("a.zip"), top.Status(Name("a.zip")).identity));
  EXPECT_EQ(top.Status(Name("a.zip")).type, EntryType::kMissing);
  EXPECT_TRUE(top.RemoveIfSame(Name("a.zip"), first));
}

#ifdef _WIN32
TEST(DirectoryTest, RefusesNamesWindowsReadsAsSomethingElse) {
  TempDir root;
  const Directory top = Directory::Open(root.path().string());
  for (const char* name : {"CON", "nul.txt", "COM1", "a:stream", "...", "trailing.", "sp ", "w*",
                           "q?", "..", "sub\\x", "sub/x"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(top.CreateNew(Name(name)));
    EXPECT_FALSE(top.OpenChild(Name(name), true));
  }
  EXPECT_TRUE(std::filesystem::is_empty(root.path()));
}
#else
TEST(DirectoryTest, NeverFollowsALink) {
  TempDir outside;
  TempDir root;
  const Directory top = Directory::Open(root.path().string());
  std::filesystem::create_directory_symlink(outside.path(), root.path() / "escape");
  EXPECT_FALSE(top.OpenChild("escape", false));
  EXPECT_FALSE(top.OpenChild("escape", true));
  EXPECT_EQ(top.Status("escape").type, EntryType::kLink);
  EXPECT_FALSE(top.CreateNew("escape"));

  // A link, a pipe and a hard link in a file's place: not opened for reading as the file, and
  // replaced whole, their targets untouched.
  WriteFile(outside.path() / "target", "keep");
  std::filesystem::create_symlink(outside.path() / "target", root.path() / "link");
  RunTool("mkfifo " + (root / "pipe"));
  std::filesystem::create_hard_link(outside.path() / "target", root.path() / "hard");
  EXPECT_FALSE(top.OpenForReading("link"));
  EXPECT_FALSE(top.OpenForReading("pipe"));  // and does not wait for a writer
  for (const char* name : {"link", "pipe", "hard"}) {
    SCOPED_TRACE(name);
    File file = top.CreateNew("new");
    ASSERT_TRUE(file.WriteAll("new", 3));
    ASSERT_TRUE(file.Close());
    ASSERT_TRUE(top.Replace("new", name));
    EXPECT_EQ(ReadFile(root.path() / name), "new");
    EXPECT_EQ(top.Status(name).type, EntryType::kFile);
  }
  EXPECT_EQ(ReadFile(outside.path() / "target"), "keep");
  EXPECT_EQ(top.Status("new").type, EntryType::kMissing);  // what was replaced is gone
  // A directory in the place stays, and so does the file that would have replaced it.
  std::filesystem::create_directory(root.path() / "folder");
  WriteFile(root.path() / "folder" / "inside", "in");
  WriteFile(root.path() / "new", "new");
  EXPECT_FALSE(top.Replace("new", "folder"));
  EXPECT_EQ(ReadFile(root.path() / "folder" / "inside"), "in");
  EXPECT_EQ(ReadFile(root.path() / "new"), "new");
  // Into a free name it is a plain rename.
  ASSERT_TRUE(top.Replace("new", "free"));
  EXPECT_EQ(ReadFile(root.path() / "free"), "new");

  // A hard link made of a link is a second link, not a second name of its target.
  std::filesystem::create_symlink(outside.path() / "target", root.path() / "link2");
  ASSERT_TRUE(top.MakeHardLink("link2", top, "link3"));
  EXPECT_EQ(top.Status("link3").type, EntryType::kLink);
}

TEST(DirectoryTest, PathsPastTheSystemLimitWork) {
  TempDir root;
  Directory at = Directory::Open(root.path().string());
  const std::string part(200, 'p');
  for (int level = 0; level < 30; ++level) {  // 6,000 bytes, past PATH_MAX (4,096)
    at = at.OpenChild(part, true);
    ASSERT_TRUE(at) << level;
  }
  EXPECT_GT(at.path().native().size(), 4096u);
  File file = at.CreateNew("deep.txt");
  ASSERT_TRUE(file.WriteAll("deep", 4));
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(at.Status("deep.txt").size, 4u);
  EXPECT_EQ(at.List().size(), 1u);
  EXPECT_TRUE(at.Remove("deep.txt"));
}
#endif

TEST(TemporaryFileTest, LeftoversOfDeadWritersGoAndALiveOrFreshOneStays) {
  TempDir root;
  const Directory top = Directory::Open(root.path().string());
  ASSERT_TRUE(top);
  // Left by calls killed an hour ago, beside names that are not such leftovers.
  const auto an_hour_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  for (const char* name : {".dorvane-17.new", ".dorvane-18446744073709551615.new", ".dorvane-1.tmp",
                           ".dorvane-x.new", "kept.new"}) {
    WriteFile(root.path() / name, "left");
    std::filesystem::last_write_time(root.path() / name, an_hour_ago);
  }
  // Written a moment ago: its writer may be about to rename it.
  WriteFile(root.path() / ".dorvane-43.new", "just closed");
  // Held as a live writer holds its file, however long ago it was written.
  WriteFile(root.path() / ".dorvane-42.new", "being written");
  std::filesystem::last_write_time(root.path() / ".dorvane-42.new", an_hour_ago);
  File live = File::OpenForReading((root.path() / ".dorvane-42.new").string());
  ASSERT_TRUE(live);
  ASSERT_TRUE(live.LockForWriting());
  RemoveLeftoverReplacements(top);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(root.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  // Extraction's own temporaries (".tmp") are not this sweep's to judge.
  EXPECT_EQ(names, (std::vector<std::string>{".dorvane-1.tmp", ".dorvane-42.new", ".dorvane-43.new",
                                             ".dorvane-x.new", "kept.new"}));
}

}  // namespace
}  // namespace dorvane
