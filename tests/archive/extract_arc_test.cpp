// ExtractArc: the top extraction, the nested passes and their termination, the output
// directory's rules, and hostile archives.
#include <gtest/gtest.h>

#include "archive_test_util.h"
#include "library_fixture.h"

namespace dorvane::testing {
namespace {

using Tree = std::map<std::string, std::string>;

class ExtractArcTest : public LibraryTest {
 protected:
  std::string Out() const { return dir / "out"; }
  Tree OutTree() const { return TreeOf(dir.path() / "out"); }
  void Zip(const std::string& archive, const Tree& files) {
    std::vector<std::pair<std::string, std::string>> entries(files.begin(), files.end());
    WriteFile(dir.path() / archive, StoredZip(entries));
  }
};

TEST_F(ExtractArcTest, NestedArchiveExpandsIntoTheOutputDirectoryAndGoes) {
  Zip("b.zip", {{"y.txt", "y"}});
  Zip("a.zip", {{"x.txt", "x"}, {"sub/b.zip", ReadFile(dir.path() / "b.zip")}});
  ASSERT_TRUE(Call("ExtractArc", {dir / "a.zip", Out()}).ok);
  EXPECT_EQ(OutTree(), (Tree{{"x.txt", "x"}, {"y.txt", "y"}, {"sub/", ""}}));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "a.zip"));
}

TEST_F(ExtractArcTest, OutputDirectoryFormsAndExtensionCasesAgree) {
  Zip("a.zip", {{"x.txt", "x"}});
  for (const char* name : {"m.ZiP", "m.ZIP", "m.zip"}) {
    std::filesystem::copy_file(dir.path() / "a.zip", dir.path() / name);
    for (const char* tail : {"", "/"}) {
      SCOPED_TRACE(std::string(name) + " into out" + tail);
      TempDir out;
      ASSERT_TRUE(Call("ExtractArc", {dir / name, (out.path() / "new").string() + tail}).ok);
      EXPECT_EQ(TreeOf(out.path() / "new"), (Tree{{"x.txt", "x"}}));
    }
    std::filesystem::remove(dir.path() / name);
  }
}

TEST_F(ExtractArcTest, ArchivesAlreadyInTheOutputTreeExpandToo) {
  Zip("old.zip", {{"old.txt", "o"}});
  WriteFile(dir.path() / "out" / "deep" / "old.zip", ReadFile(dir.path() / "old.zip"));
  Zip("a.zip", {{"x.txt", "x"}});
  ASSERT_TRUE(Call("ExtractArc", {dir / "a.zip", Out()}).ok);
  EXPECT_EQ(OutTree(), (Tree{{"x.txt", "x"}, {"old.txt", "o"}, {"deep/", ""}}));
}

TEST_F(ExtractArcTest, FolderItemsCreateNothing) {
  CopyToolFiles("folder_items", dir.path());
  std::filesystem::create_directories(dir.path() / "out");
  for (const char* archive : {"f.7z", "f.zip"}) {
    ASSERT_TRUE(Call("ExtractArc", {dir / archive, Out()}).ok);
    EXPECT_TRUE(OutTree().empty()) << archive;
  }
}

TEST_F(ExtractArcTest, TheItemExtractedLastWins) {
  Zip("n2.zip", {{"same.txt", "second pass"}});
  Zip("n1.zip", {{"same.txt", "first pass"}, {"n2.zip", ReadFile(dir.path() / "n2.zip")}});
  Zip("a.zip", {{"same.txt", "top"}, {"n1.zip", ReadFile(dir.path() / "n1.zip")}});
  ASSERT_TRUE(Call("ExtractArc", {dir / "a.zip", Out()}).ok);
  EXPECT_EQ(OutTree(), (Tree{{"same.txt", "second pass"}}));
}

TEST_F(ExtractArcTest, NothingToExtractLeavesNoTrace) {
  Zip("a.zip", {{"x.txt", "x"}});
  WriteFile(dir.path() / "notes.doc", "text");
  WriteFile(dir.path() / "noext", "text");
  std::filesystem::create_directories(dir.path() / "folder.zip");
  for (const std::string& archive : {dir / "missing.zip", dir / "notes.doc", dir / "noext",
                                     dir / "folder.zip", dir / "*.rar", std::string()}) {
    SCOPED_TRACE(archive);
    const auto outcome = Call("ExtractArc", {archive, Out()});
    EXPECT_TRUE(outcome.ok);
    EXPECT_FALSE(std::filesystem::exists(Out()));
  }
}

TEST_F(ExtractArcTest, AnEmptyOutputDirectoryIsAnError) {
  Zip("a.zip", {{"x.txt", "x"}});
  const auto outcome = Call("ExtractArc", {dir / "a.zip", ""});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, u"Unable to create directory");
}

TEST_F(ExtractArcTest, TheTopArchiveInsideTheOutputTreeStaysAndIsNotExpandedAgain) {
  Zip("out/in/a.zip", {{"x.txt", "x"}});
  const std::string before = ReadFile(dir.path() / "out" / "in" / "a.zip");
  ASSERT_TRUE(Call("ExtractArc", {dir / "out/in/a.zip", Out()}).ok);
  EXPECT_EQ(ReadFile(dir.path() / "out" / "in" / "a.zip"), before);
  EXPECT_EQ(OutTree().size(), 3u);  // in/, in/a.zip, x.txt
}

TEST_F(ExtractArcTest, AnItemNamedLikeTheTopArchiveDoesNotOverwriteIt) {
  Zip("inner.zip", {{"x.txt", "x"}});
  Zip("out/a.zip", {{"a.zip", ReadFile(dir.path() / "inner.zip")}, {"y.txt", "y"}});
  const std::string before = ReadFile(dir.path() / "out" / "a.zip");
  ASSERT_TRUE(Call("ExtractArc", {dir / "out/a.zip", Out()}).ok);
  EXPECT_EQ(ReadFile(dir.path() / "out" / "a.zip"), before);
  EXPECT_EQ(ReadFile(dir.path() / "out" / "y.txt"), "y");
}

TEST_F(ExtractArcTest, FilesThatDoNotExtractAreKeptAndTheRunEnds) {
  CopyToolFiles("unextractable", dir.path());
  Zip("a.zip", {{"enc.zip", ReadFile(dir.path() / "enc.zip")},
                {"d/bad.7z", ReadFile(dir.path() / "bad.7z")},
                {"cut.7z", ReadFile(dir.path() / "cut.7z")}});
  ASSERT_TRUE(Call("ExtractArc", {dir / "a.zip", Out()}).ok);
  const Tree tree = OutTree();
  EXPECT_EQ(tree.at("enc.zip"), ReadFile(dir.path() / "enc.zip"));
  EXPECT_EQ(tree.at("d/bad.7z"), "not an archive");
  EXPECT_EQ(tree.at("cut.7z"), ReadFile(dir.path() / "cut.7z"));
}

TEST_F(ExtractArcTest, AnArchiveNestedInItselfUnderOneNameExpandsToTheBottom) {
  Zip("n.zip", {{"bottom.txt", "b"}});
  for (int level = 0; level < 3; ++level) {
    Zip("n.zip", {{"n.zip", ReadFile(dir.path() / "n.zip")}});
  }
  ASSERT_TRUE(Call("ExtractArc", {dir / "n.zip", Out()}).ok);
  EXPECT_EQ(OutTree(), (Tree{{"bottom.txt", "b"}}));
}

TEST_F(ExtractArcTest, FiftyLevelsOfNestingExpandCompletely) {
  Zip("l50.zip", {{"deep.txt", "50"}});
  for (int level = 49; level >= 0; --level) {
    const std::string inner = "l" + std::to_string(level + 1) + ".zip";
    Zip("l" + std::to_string(level) + ".zip",
        {{"d" + std::to_string(level) + "/" + inner, ReadFile(dir.path() / inner)}});
  }
  ASSERT_TRUE(Call("ExtractArc", {dir / "l0.zip", Out()}).ok);
  const Tree tree = OutTree();
  EXPECT_EQ(tree.at("deep.txt"), "50");
  for (const auto& [path, content] : tree) EXPECT_FALSE(path.ends_with(".zip")) << path;
}

TEST_F(ExtractArcTest, UnsafeStoredPathsAreSkipped) {
  const std::filesystem::path outside = dir.path() / "outside";
  Zip("a.zip", {{"../outside/up.txt", "1"},
                {"..\\outside\\back.txt", "2"},
                {(outside / "abs.txt").string(), "3"},
                {"C:\\drive.txt", "4"},
                {"c:drive2.txt", "5"},
                {"ok\\win.txt", "6"},
                {"./dot/./fine.txt", "7"}});
  WriteFile(dir.path() / "g.gz", GzipWithStoredName("../../outside/gz.txt", "8"));
  ASSERT_TRUE(Call("ExtractArc", {dir / "a.zip", Out()}).ok);
  ASSERT_TRUE(Call("ExtractArc", {dir / "g.gz", Out()}).ok);
  EXPECT_FALSE(std::filesystem::exists(outside));
  EXPECT_EQ(OutTree(),
            (Tree{{"ok/", ""}, {"ok/win.txt", "6"}, {"dot/", ""}, {"dot/fine.txt", "7"}}));
}

TEST_F(ExtractArcTest, LinkDeviceAndPipeItemsCreateNothing) {
  std::filesystem::create_directories(dir.path() / "outside");
  // links.tar: f, esc -> ../outside, a hard link to f, pw -> /etc/passwd, a FIFO; then
  // through.tar tries to write through the link the first would have made.
  std::filesystem::copy_file(ToolFile("links/links.tar"), dir.path() / "links.tar");
  std::filesystem::copy_file(ToolFile("links/through.tar"), dir.path() / "through.tar");
  ASSERT_TRUE(Call("ExtractArc", {dir / "links.tar", Out()}).ok);
  EXPECT_EQ(OutTree(), (Tree{{"f", "data"}}));
  Call("ExtractArc", {dir / "through.tar", Out()});
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "outside"));
}

TEST_F(ExtractArcTest, ALinkAlreadyInTheOutputIsNeverFollowed) {
  std::filesystem::create_directories(dir.path() / "outside");
  std::filesystem::create_directories(dir.path() / "out");
  std::error_code refused;
  std::filesystem::create_directory_symlink(dir.path() / "outside", dir.path() / "out" / "esc",
                                            refused);
  if (refused) GTEST_SKIP() << "no symbolic link can be made here: " << refused.message();
  WriteFile(dir.path() / "outside" / "inner.zip", StoredZip({{"z.txt", "z"}}));
  Zip("a.zip", {{"esc/pwn.txt", "pwn"}});
  const auto outcome = Call("ExtractArc", {dir / "a.zip", Out()});
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.error.find(u"Cannot create file"), std::u16string::npos);
  // Nothing written through it, and the archive behind it is not expanded or deleted.
  EXPECT_EQ(TreeOf(dir.path() / "outside"), (Tree{{"inner.zip", StoredZip({{"z.txt", "z"}})}}));
}

TEST_F(ExtractArcTest, AnItemWithoutAPathTargetsTheDirectoryAndFails) {
  Zip("a.zip", {{"", "nameless"}});
  const auto outcome = Call("ExtractArc", {dir / "a.zip", Out()});
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.error.find(u"Cannot create file"), std::u16string::npos);
}

TEST_F(ExtractArcTest, AFileThatCannotBeCreatedEndsTheCall) {
  WriteFile(dir.path() / "out" / "blocker", "a file where a directory must go");
  Zip("a.zip", {{"blocker/x.txt", "x"}});
  const auto outcome = Call("ExtractArc", {dir / "a.zip", Out()});
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.error.find(u"blocker"), std::u16string::npos);
}

TEST_F(ExtractArcTest, NamesComeOutRightInTheCLocale) {
  DORVANE_SKIP_UNLESS_PATHS_ARE_NATIVE();
  // Code page 866 bytes of "Привет", as DOS and Windows tools write them, without the flag.
  const std::string cp866 = "\x8F\xE0\xA8\xA2\xA5\xE2";
  WriteFile(dir.path() / "oem.zip", StoredZip({{cp866 + ".txt", "1"}}));
  WriteFile(dir.path() / "flagged.zip", StoredZip({{"Ёжик/café.txt", "2"}}, true));
  CopyToolFiles("unicode_names", dir.path());  // u.7z and u.tar of 日本😀.txt
  for (const char* archive : {"oem.zip", "flagged.zip", "u.7z", "u.tar"}) {
    ASSERT_TRUE(Call("ExtractArc", {dir / archive, Out()}).ok) << archive;
  }
  EXPECT_EQ(OutTree(),
            (Tree{{"Привет.txt", "1"}, {"Ёжик/", ""}, {"Ёжик/café.txt", "2"}, {"日本😀.txt", "3"}}));
}

}  // namespace
}  // namespace dorvane::testing
