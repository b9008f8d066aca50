// ExtractArc: the top extraction, the nested passes and their termination, the output
// directory's rules, and hostile archives.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "archive_test_util.h"
#include "library_fixture.h"
#include "own_process.h"

namespace dorvane::testing {
namespace {

using Tree = std::map<std::string, std::string>;

using ExtractArcTest = ExtractionTest;

// A nested archive unpacks into the output root, not beside itself: y.txt lands at the top,
// sub/b.zip is deleted and sub/ is left behind empty. The top archive is the caller's file and
// must survive.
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
    // The copies are made and removed one at a time: where the file system ignores case, m.ZIP
    // would collide with m.ZiP and copy_file would fail on the existing file.
    std::filesystem::copy_file(dir.path() / "a.zip", dir.path() / name);
    for (const char* tail : {"", "/"}) {
      SCOPED_TRACE(std::string(name) + " into out" + tail);
      // Each run gets a new directory, so a file left by an earlier run cannot satisfy the
      // comparison. The output path below it does not exist yet and has to be created by the call,
      // with or without the trailing slash.
      TempDir out;
      ASSERT_TRUE(Call("ExtractArc", {dir / name, (out.path() / "new").string() + tail}).ok);
      EXPECT_EQ(TreeOf(out.path() / "new"), (Tree{{"x.txt", "x"}}));
    }
    std::filesystem::remove(dir.path() / name);
  }
}

// Files that stood in the output tree before the call, archives among them: in a folder of
// the caller's, and in a shared directory like the default one, where another program keeps
// its cache. Only an item of the call's own archive may replace one, and that one is then the
// call's to expand.
struct EarlierFiles {
  const char* label;
  Tree before;  // in the output directory before the call
  Tree after;   // what the call adds
};

std::vector<EarlierFiles> EarlierFileCases() {
  const std::string backup = StoredZip({{"backup.txt", "b"}});
  const std::string cache = StoredZip({{"cache.txt", "c"}});
  return {
      {"a folder of the caller's",
       {{"dl/old-backup.zip", backup},
        {"dl/proj.tar.gz", GzipWithStoredName("notes.txt", "n")},
        {"deep/er/old.zip", backup},
        {"dl/replaced.zip", backup}},
       {{"x.txt", "x"}, {"y.txt", "y"}}},
      {"a shared directory",
       {{"other_app/cache/backup-2026.zip", cache},
        {"other_app/cache/index.gz", GzipWithStoredName("index.txt", "i")}},
       {{"x.txt", "x"}, {"y.txt", "y"}}},
  };
}

/// Puts the case's files in the output directory, and a.zip beside it: x.txt, and
/// dl/replaced.zip holding y.txt.
void PrepareEarlierFiles(const TempDir& dir, const EarlierFiles& c) {
  std::filesystem::remove_all(dir.path() / "out");
  for (const auto& [name, content] : c.before) WriteFile(dir.path() / "out" / name, content);
  WriteFile(dir.path() / "a.zip",
            StoredZip({{"x.txt", "x"}, {"dl/replaced.zip", StoredZip({{"y.txt", "y"}})}}));
}

TEST_F(ExtractArcTest, FilesThatWereThereStayByteForByte) {
  for (const EarlierFiles& c : EarlierFileCases()) {
    SCOPED_TRACE(c.label);
    PrepareEarlierFiles(dir, c);
    const auto outcome = Call("ExtractArc", {dir / "a.zip", Out()});
    ASSERT_TRUE(outcome.ok) << host::Utf8(outcome.error);
    Tree expected = c.before;
    expected.erase("dl/replaced.zip");  // replaced by the call's own item, then expanded
    for (const auto& [name, content] : c.after) expected[name] = content;
    for (const auto& [name, content] : OutTree()) {
      if (name.ends_with("/")) continue;
      EXPECT_EQ(expected.count(name), 1u) << name;
      if (expected.count(name) != 0) {
        EXPECT_TRUE(expected.at(name) == content) << name;
      }
      expected.erase(name);
    }
    EXPECT_TRUE(expected.empty()) << expected.size() << " files missing, "
                                  << expected.begin()->first;
  }
}

// In the tree's scope every archive of the caller in the tree is expanded and deleted, as
// earlier versions did.
TEST_F(ExtractArcTest, TreeScopeExpandsEveryArchiveOfTheTree) {
  if (!InOwnProcess()) GTEST_SKIP() << "a case of the table below";
  PrepareEarlierFiles(dir, EarlierFileCases()[1]);
  const auto outcome = Call("ExtractArc", {dir / "a.zip", Out()});
  ASSERT_TRUE(outcome.ok) << host::Utf8(outcome.error);
  EXPECT_EQ(OutTree(), (Tree{{"x.txt", "x"},
                             {"y.txt", "y"},
                             {"cache.txt", "c"},
                             {"index.txt", "i"},
                             {"dl/", ""},
                             {"other_app/", ""},
                             {"other_app/cache/", ""}}));
}

TEST_F(ExtractArcTest, UnknownScopeIsAnError) {
  if (!InOwnProcess()) GTEST_SKIP() << "a case of the table below";
  Zip("a.zip", {{"x.txt", "x"}});
  const auto outcome = Call("ExtractArc", {dir / "a.zip", Out()});
  EXPECT_EQ(host::Utf8(outcome.error),
            "The setting nested_scope = \"everything\" of the environment variable "
            "DORVANE_NESTED_SCOPE is not valid: it must be \"items\" (expand only what the call "
            "extracted, the default) or \"tree\" (expand every archive of the output tree). "
            "Correct the value or remove the setting.");
  EXPECT_FALSE(std::filesystem::exists(Out()));
}

INSTANTIATE_TEST_SUITE_P(Scopes, OwnProcessTest,
                         ::testing::Values(OwnProcessCase{"TreeScope",
                                                          "*TreeScopeExpandsEveryArchiveOfTheTree",
                                                          {{"DORVANE_NESTED_SCOPE", "tree"}}},
                                           OwnProcessCase{
                                               "UnknownScope",
                                               "*UnknownScopeIsAnError",
                                               {{"DORVANE_NESTED_SCOPE", "everything"}}}),
                         OwnProcessCaseName);

TEST_F(ExtractArcTest, AnOutputDirectoryThatIsAFileIsNamedInTheError) {
  Zip("a.zip", {{"readme.txt", "r"}});
  WriteFile(dir.path() / "readme.txt", "a file");
  const auto outcome = Call("ExtractArc", {dir / "a.zip", dir / "readme.txt"});
  const std::string start = "Cannot open the output directory \"" + dir / "readme.txt" + "\". ";
#ifdef _WIN32
  // The system's words for it differ between Windows versions (and Wine).
  EXPECT_TRUE(host::Utf8(outcome.error).starts_with(start)) << host::Utf8(outcome.error);
#else
  EXPECT_EQ(host::Utf8(outcome.error), start + "Not a directory");
#endif
  EXPECT_EQ(ReadFile(dir.path() / "readme.txt"), "a file");
}

TEST_F(ExtractArcTest, FolderItemsCreateNothing) {
  CopyToolFiles("folder_items", dir.path());
  std::filesystem::create_directories(dir.path() / "out");
  for (const char* archive : {"f.7z", "f.zip"}) {
    ASSERT_TRUE(Call("ExtractArc", {dir / archive, Out()}).ok);
    // TreeOf lists directories as well, so an empty map means that the folder items made no
    // directories either.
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
  // A missing file, two files without an archive extension, a directory named like an archive, a
  // wildcard and an empty path all count as nothing to do: the call succeeds, and it must not
  // create the output directory on the way.
  for (const std::string& archive : {dir / "missing.zip", dir / "notes.doc", dir / "noext",
                                     dir / "folder.zip", dir / "*.rar", std::string()}) {
    SCOPED_TRACE(archive);
    const auto outcome = Call("ExtractArc", {archive, Out()});
    EXPECT_TRUE(outcome.ok);
    EXPECT_FALSE(std::filesystem::exists(Out()));
  }
}

// The archive itself is good, so the error comes from the empty output path alone. An empty
// archive path, by contrast, is accepted as nothing to extract.
TEST_F(ExtractArcTest, AnEmptyOutputDirectoryIsAnError) {
  Zip("a.zip", {{"x.txt", "x"}});
  const auto outcome = Call("ExtractArc", {dir / "a.zip", ""});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, u"Unable to create directory");
}

TEST_F(ExtractArcTest, TheTopArchiveInsideTheOutputTreeStaysAndIsNotExpandedAgain) {
  // The archive lies below the output directory, where the nested pass looks for archives to
  // expand and delete. It must be recognised as the one given by the caller, and left byte for
  // byte as it was.
  Zip("out/in/a.zip", {{"x.txt", "x"}});
  const std::string before = ReadFile(dir.path() / "out" / "in" / "a.zip");
  ASSERT_TRUE(Call("ExtractArc", {dir / "out/in/a.zip", Out()}).ok);
  EXPECT_EQ(ReadFile(dir.path() / "out" / "in" / "a.zip"), before);
  EXPECT_EQ(OutTree().size(), 3u);  // in/, in/a.zip, x.txt
}

TEST_F(ExtractArcTest, AnItemNamedLikeTheTopArchiveDoesNotOverwriteIt) {
  Zip("inner.zip", {{"x.txt", "x"}});
  // The item a.zip would land on the very file being read. Being first by name, it is refused
  // before y.txt is reached, so y.txt in the output shows that the extraction goes on after the
  // refusal.
  Zip("out/a.zip", {{"a.zip", ReadFile(dir.path() / "inner.zip")}, {"y.txt", "y"}});
  const std::string before = ReadFile(dir.path() / "out" / "a.zip");
  const auto outcome = Call("ExtractArc", {dir / "out/a.zip", Out()});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, host::Utf16("Archive \"" + (dir.path() / "out" / "a.zip").string() +
                                       "\" was not fully extracted: a.zip: would replace an "
                                       "archive being read"));
  EXPECT_EQ(ReadFile(dir.path() / "out" / "a.zip"), before);
  EXPECT_EQ(ReadFile(dir.path() / "out" / "y.txt"), "y");
}

TEST_F(ExtractArcTest, FilesThatDoNotExtractAreKeptReportedAndTheRunEnds) {
  CopyToolFiles("unextractable", dir.path());
  Zip("a.zip", {{"enc.zip", ReadFile(dir.path() / "enc.zip")},
                {"hidden.7z", ReadFile(dir.path() / "hidden.7z")},
                {"d/bad.7z", ReadFile(dir.path() / "bad.7z")},
                {"cut.7z", ReadFile(dir.path() / "cut.7z")},
                {"fine.txt", "fine"}});
  const auto outcome = Call("ExtractArc", {dir / "a.zip", Out()});
  EXPECT_FALSE(outcome.ok);
  // The order is the scan's (the directory's listing order): compare the parts as a set.
  const std::string prefix = "Archive \"" + dir / "a.zip" + "\" was not fully extracted: ";
  const std::string error = host::Utf8(outcome.error);
  ASSERT_TRUE(error.starts_with(prefix)) << error;
  std::set<std::string> parts;
  for (size_t start = prefix.size(), end; start <= error.size(); start = end + 2) {
    end = std::min(error.find("; ", start), error.size());
    parts.insert(error.substr(start, end - start));
  }
  const std::string bad = (std::filesystem::path("d") / "bad.7z").string();
  EXPECT_EQ(parts,
            (std::set<std::string>{
                "kept nested archive enc.zip: s.txt: encrypted: this library takes no password",
                "kept nested archive hidden.7z: the archive's headers are encrypted: this "
                "library takes no password",
                "kept nested archive " + bad + ": cannot open the file as an archive",
                "kept nested archive cut.7z: cannot open the file as an archive"}));
  const Tree tree = OutTree();
  EXPECT_EQ(tree.at("fine.txt"), "fine");
  EXPECT_EQ(tree.at("enc.zip"), ReadFile(dir.path() / "enc.zip"));
  EXPECT_EQ(tree.at("hidden.7z"), ReadFile(dir.path() / "hidden.7z"));
  EXPECT_EQ(tree.at("d/bad.7z"), "not an archive");
  EXPECT_EQ(tree.at("cut.7z"), ReadFile(dir.path() / "cut.7z"));
  EXPECT_EQ(tree.count("s.txt"), 0u);
}

TEST_F(ExtractArcTest, AnArchiveNestedInItselfUnderOneNameExpandsToTheBottom) {
  Zip("n.zip", {{"bottom.txt", "b"}});
  for (int level = 0; level < 3; ++level) {
    // ReadFile runs before Zip overwrites the file, so every round wraps the previous n.zip in a
    // new one of the same name. Three rounds give three nested archives below the top one. A
    // record of expanded archives by name alone would stop after the first of them and leave n.zip
    // in the output.
    Zip("n.zip", {{"n.zip", ReadFile(dir.path() / "n.zip")}});
  }
  ASSERT_TRUE(Call("ExtractArc", {dir / "n.zip", Out()}).ok);
  EXPECT_EQ(OutTree(), (Tree{{"bottom.txt", "b"}}));
}

TEST_F(ExtractArcTest, FiftyLevelsOfNestingExpandCompletely) {
  Zip("l50.zip", {{"deep.txt", "50"}});
  // Built from the inside out: l50.zip holds deep.txt, l49.zip holds d49/l50.zip, and so on up to
  // l0.zip, which holds d0/l1.zip. Extracting l0.zip therefore takes fifty nested expansions, one
  // after the other.
  for (int level = 49; level >= 0; --level) {
    const std::string inner = "l" + std::to_string(level + 1) + ".zip";
    Zip("l" + std::to_string(level) + ".zip",
        {{"d" + std::to_string(level) + "/" + inner, ReadFile(dir.path() / inner)}});
  }
  ASSERT_TRUE(Call("ExtractArc", {dir / "l0.zip", Out()}).ok);
  const Tree tree = OutTree();
  EXPECT_EQ(tree.at("deep.txt"), "50");
  // The emptied directories d0/ to d49/ may stay; what must be gone is every archive, so only the
  // endings are checked.
  for (const auto& [path, content] : tree) EXPECT_FALSE(path.ends_with(".zip")) << path;
}

TEST_F(ExtractArcTest, UnsafeStoredPathsAreSkippedAndReported) {
  const std::filesystem::path outside = dir.path() / "outside";
  Zip("a.zip", {{"../outside/up.txt", "1"},
                {"..\\outside\\back.txt", "2"},
                {(outside / "abs.txt").string(), "3"},
                {"C:\\drive.txt", "4"},
                {"c:drive2.txt", "5"},
                {"ok\\win.txt", "6"},
                {"./dot/./fine.txt", "7"}});
  WriteFile(dir.path() / "g.gz", GzipWithStoredName("../../outside/gz.txt", "8"));
  const auto zip = Call("ExtractArc", {dir / "a.zip", Out()});
  const auto gz = Call("ExtractArc", {dir / "g.gz", Out()});
  EXPECT_FALSE(std::filesystem::exists(outside));
  EXPECT_EQ(OutTree(),
            (Tree{{"ok/", ""}, {"ok/win.txt", "6"}, {"dot/", ""}, {"dot/fine.txt", "7"}}));
  // The zip's items in its order (the helper's, by name); the gzip's name stands as stored.
  std::string unsafe;
  for (const std::string& name :
       std::set<std::string>{"../outside/up.txt", "..\\outside\\back.txt",
                             (outside / "abs.txt").string(), "C:\\drive.txt", "c:drive2.txt"}) {
    unsafe += (unsafe.empty() ? "" : "; ") + ShownItemName(name) + ": unsafe path";
  }
  EXPECT_EQ(host::Utf8(zip.error),
            "Archive \"" + dir / "a.zip" + "\" was not fully extracted: " + unsafe);
  EXPECT_EQ(host::Utf8(gz.error),
            "Archive \"" + dir / "g.gz" +
                "\" was not fully extracted: ../../outside/gz.txt: unsafe path");
}

// names.zip, made by zip on Linux, holds names Windows gives another meaning (a device, a
// stream) or cannot hold, among good items and beside two nested archives, one of which holds
// such a name too. Where the file system refuses them each is skipped and reported, and the
// rest comes out; elsewhere they are plain names.
TEST_F(ExtractArcTest, NamesWindowsCannotCreateAreSkippedThereAndReported) {
  std::filesystem::copy_file(ToolFile("windows_names/names.zip"), dir.path() / "names.zip");
  const auto call = Call("ExtractArc", {dir / "names.zip", Out()});
  // The entries that both platforms share; each branch below adds its own.
  Tree expected = {{"a.txt", "a"}, {"sub/", ""},        {"sub/good.txt", "g"},
                   {"z.txt", "z"}, {"nested.txt", "n"}, {"other.txt", "o"}};
  const std::string error = host::Utf8(call.error);
  // The call fails on every platform, as the two names with a backslash lead out of the output
  // even where the others are plain names.
  EXPECT_FALSE(call.ok);
#ifdef _WIN32
  // The engine hands "\\" of a zip made on Unix as U+F05C, which the message shows as "?".
  // The top archive's items in its order, then the nested archive kept for its own.
  EXPECT_EQ(error, "Archive \"" + dir / "names.zip" + "\" was not fully extracted: " +
                       "CON: a Windows device name; NUL.txt: a Windows device name; " +
                       "COM1: a Windows device name; sub\\lpt9.log: a Windows device name; " +
                       "dot.: a name ending in a dot or a space; " +
                       "space : a name ending in a dot or a space; " +
                       "file.txt:stream: a character Windows names cannot hold; " +
                       "..?x: a character Windows names cannot hold; " +
                       "?x: a character Windows names cannot hold; " +
                       "kept nested archive inner.zip: aux.c: a Windows device name");
  // Not fully extracted, the nested archive stays; its sibling has gone.
  expected.insert({"inner.zip", ReadFile(ToolFile("windows_names/inner.zip"))});
#else
  expected.insert({{"CON", "1"},
                   {"NUL.txt", "2"},
                   {"aux.c", "0"},
                   {"COM1", "4"},
                   {"sub/lpt9.log", "5"},
                   {"dot.", "6"},
                   {"space ", "7"},
                   {"file.txt:stream", "8"}});
  EXPECT_EQ(error, "Archive \"" + dir / "names.zip" +
                       "\" was not fully extracted: ..\\x: unsafe path; \\x: unsafe path");
#endif
  EXPECT_EQ(OutTree(), expected);
}

// Each name Windows cannot create, alone between two good items and beside a nested archive:
// there it is skipped and reported, and the rest comes out; elsewhere it is a plain name.
TEST_F(ExtractArcTest, EachNameWindowsCannotCreateIsSkippedAloneThere) {
  const std::string device = "a Windows device name";
  const std::string tail = "a name ending in a dot or a space";
  const std::string character = "a character Windows names cannot hold";
  const struct {
    std::string stored;  // UTF-8, "/" between parts
    std::string shown;   // as the Windows message shows it (backslashes, code page 1252)
    std::string reason;
  } rows[] = {
      {"CON", "CON", device},
      {"prn", "prn", device},
      {"Aux.txt", "Aux.txt", device},
      {"nUl.old.txt", "nUl.old.txt", device},
      {"COM1", "COM1", device},
      {"com9.log", "com9.log", device},
      {"LPT1", "LPT1", device},
      {"lpt9.TXT", "lpt9.TXT", device},
      {"aux/in.txt", "aux\\in.txt", device},
      {"dot.", "dot.", tail},
      {"space ", "space ", tail},
      {"dir./in.txt", "dir.\\in.txt", tail},
      {"file.txt:stream", "file.txt:stream", character},
      {"tab\there", "tab\there", character},
      {"\x01start", "\x01start", character},
      {"end\x1f", "end\x1f", character},
      {"a<b", "a<b", character},
      {"a>b", "a>b", character},
      {"say \"hi\"", "say \"hi\"", character},
      {"pipe|", "pipe|", character},
      {"what?", "what?", character},
      {"star*", "star*", character},
      // The engine's private-use stand-ins, stored as they are.
      {"\uF000", "?", character},
      {"a\uF03Ab", "a?b", character},
      {"\uF0FF.txt", "?.txt", character},
  };
  // The same nested archive goes into every row's zip.
  const std::string nested = StoredZip({{"n.txt", "n"}});
  for (const auto& row : rows) {
    SCOPED_TRACE(row.shown);
    // A directory of its own for each row keeps one row's files out of the next row's comparison.
    TempDir work;
    const std::string archive = work / "a.zip";
    // The bad item stands between two good ones: after.txt shows that the extraction went on past
    // it, and n.txt that the nested pass still ran. The UTF-8 flag makes the reader take the
    // stored bytes as UTF-8, which the private-use names need.
    WriteFile(
        Utf8Path(archive),
        StoredZip({{"before.txt", "b"}, {row.stored, "bad"}, {"after.txt", "a"}, {"n.zip", nested}},
                  true));
    const std::string out = work / "out";
    const auto outcome = Call("ExtractArc", {archive, out});
    Tree expected = {{"before.txt", "b"}, {"after.txt", "a"}, {"n.txt", "n"}};
#ifdef _WIN32
    EXPECT_EQ(host::Utf8(outcome.error), "Archive \"" + archive + "\" was not fully extracted: " +
                                             row.shown + ": " + row.reason);
#else
    EXPECT_TRUE(outcome.ok) << host::Utf8(outcome.error);
    // Each directory on the way to the item is an entry of its own in the tree. For "aux/in.txt"
    // the slash at 3 adds "aux/", and the next search finds none and ends the loop; a name without
    // a slash adds nothing.
    for (size_t slash = row.stored.find('/'); slash != std::string::npos;
         slash = row.stored.find('/', slash + 1)) {
      expected.insert({row.stored.substr(0, slash + 1), ""});
    }
    expected.insert({row.stored, "bad"});
#endif
    EXPECT_EQ(TreeOf(Utf8Path(out)), expected);
  }
}

TEST_F(ExtractArcTest, LinksInsideAreMadeTheRestSkippedAndReported) {
  // The target of esc really exists, so a write through that link would succeed and be seen by the
  // last check.
  std::filesystem::create_directories(dir.path() / "outside");
#ifdef _WIN32
  GTEST_SKIP() << "Windows makes no symbolic links";
#endif
  // links.tar: f, esc -> ../outside, a hard link to f, pw -> /etc/passwd, a FIFO,
  // sub/up -> ../f, sneaky -> sub/../..; then through.tar tries to write through the link the
  // first would have made.
  std::filesystem::copy_file(ToolFile("links/links.tar"), dir.path() / "links.tar");
  std::filesystem::copy_file(ToolFile("links/through.tar"), dir.path() / "through.tar");
  const auto outcome = Call("ExtractArc", {dir / "links.tar", Out()});
  // Links are judged by where they end. sub/up stays inside and is made, while sneaky goes down
  // into sub and then up twice, ending one level above the output.
  EXPECT_EQ(host::Utf8(outcome.error),
            "Archive \"" + dir / "links.tar" + "\" was not fully extracted: " +
                "esc: symbolic link leads out of the output directory; " +
                "pw: symbolic link leads out of the output directory; " +
                "pipe: a device, pipe or socket is not extracted; " +
                "sneaky: symbolic link leads out of the output directory");
  EXPECT_EQ(OutTree(), (Tree{{"f", "data"}, {"hard", "data"}, {"sub/", ""}, {"sub/up@", "../f"}}));
  // Equal content would also fit a copy; this shows that hard and f are one file.
  EXPECT_TRUE(std::filesystem::equivalent(dir.path() / "out" / "f", dir.path() / "out" / "hard"));
  EXPECT_TRUE(Call("ExtractArc", {dir / "through.tar", Out()}).ok);
  // As the link esc was refused, the second archive finds nothing of that name and makes an
  // ordinary directory, so its file stays inside the output.
  EXPECT_EQ(ReadFile(dir.path() / "out" / "esc" / "pwn.txt"), "pwn");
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
  EXPECT_EQ(host::Utf8(outcome.error),
            "Archive \"" + dir / "a.zip" + "\" was not fully extracted: " +
                ShownItemName("esc/pwn.txt") + ": a link stands where its folder esc must be");
  // Nothing written through it, and the archive behind it is not expanded or deleted.
  EXPECT_EQ(TreeOf(dir.path() / "outside"), (Tree{{"inner.zip", StoredZip({{"z.txt", "z"}})}}));
}

TEST_F(ExtractArcTest, AnItemWithoutAPathTargetsTheDirectoryAndFails) {
  // Joined to the output directory, an empty name gives the directory itself, which cannot be
  // created as a file.
  Zip("a.zip", {{"", "nameless"}});
  const auto outcome = Call("ExtractArc", {dir / "a.zip", Out()});
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.error.find(u"Cannot create file"), std::u16string::npos);
}

TEST_F(ExtractArcTest, AFileThatCannotBeCreatedEndsTheCall) {
  // A file stands where the item needs a directory. It must not be replaced, and the error has to
  // name it so that the user can find the obstacle.
  WriteFile(dir.path() / "out" / "blocker", "a file where a directory must go");
  Zip("a.zip", {{"blocker/x.txt", "x"}});
  const auto outcome = Call("ExtractArc", {dir / "a.zip", Out()});
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.error.find(u"blocker"), std::u16string::npos);
}

// Archives among the top archive's items may be read while the rest of it is still being
// written. Whatever order that happens in, the outcome is the one of extracting the top
// archive whole and then every archive it held: files of the top archive written after a
// nested archive never win over that archive's, and archives those hold come after all of them.
using Entries = std::vector<std::pair<std::string, std::string>>;

/// Items enough for nested archives before them to be read while these are written.
Entries WithFiller(Entries before, const Entries& after) {
  for (int i = 0; i < 300; ++i) {
    before.emplace_back("filler/f" + std::to_string(i) + ".bin",
                        std::string(16 * 1024, static_cast<char>('a' + i % 26)));
  }
  before.insert(before.end(), after.begin(), after.end());
  return before;
}

Tree WithoutFiller(Tree tree) {
  std::erase_if(tree, [](const auto& entry) { return entry.first.starts_with("filler/"); });
  return tree;
}

TEST_F(ExtractArcTest, ArchivesAmongTheItemsWinOverTheItemsAfterThem) {
  const std::string nested = StoredZip({{"same.txt", "nested"}, {"d/x.txt", "x"}});
  WriteFile(dir.path() / "a.zip",
            StoredZip(WithFiller({{"inner.zip", nested}},
                                 {{"same.txt", "top"}, {"d/y.txt", "y"}, {"e.txt", "e"}})));
  const auto outcome = Call("ExtractArc", {dir / "a.zip", Out()});
  ASSERT_TRUE(outcome.ok) << host::Utf8(outcome.error);
  EXPECT_EQ(
      WithoutFiller(OutTree()),
      (Tree{
          {"same.txt", "nested"}, {"d/", ""}, {"d/x.txt", "x"}, {"d/y.txt", "y"}, {"e.txt", "e"}}));
}

TEST_F(ExtractArcTest, ANestedFileAndATopFolderMeetAsAfterTheTopArchive) {
  // At d, the top archive's folder item (which makes nothing), a folder the top archive needs,
  // or its file, and the nested archive's file, or the folder it needs.
  struct Case {
    const char* label;
    Entries nested;
    Entries after;  // in the top archive, after the nested archive
    bool extracted;
    Tree expected;
  };
  const std::vector<Case> cases = {
      {"nested file, top folder item", {{"d", "nested"}}, {{"d/", ""}}, true, {{"d", "nested"}}},
      {"nested file, top file in d",
       {{"d", "nested"}},
       {{"d/t.txt", "t"}},
       false,
       {{"d/", ""}, {"d/t.txt", "t"}, {"inner.zip", ""}}},
      {"nested file in d, top file",
       {{"d/x.txt", "x"}},
       {{"d", "top"}},
       false,
       {{"d", "top"}, {"inner.zip", ""}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    std::filesystem::remove_all(dir.path() / "out");
    const std::string nested = StoredZip(test.nested);
    WriteFile(dir.path() / "a.zip", StoredZip(WithFiller({{"inner.zip", nested}}, test.after)));
    const auto outcome = Call("ExtractArc", {dir / "a.zip", Out()});
    EXPECT_EQ(outcome.ok, test.extracted) << host::Utf8(outcome.error);
    Tree expected = test.expected;
    if (expected.count("inner.zip") != 0) expected["inner.zip"] = nested;  // kept
    EXPECT_EQ(WithoutFiller(OutTree()), expected);
  }
}

TEST_F(ExtractArcTest, ArchivesInNestedArchivesComeAfterEveryArchiveOfTheTop) {
  // b<k>.zip, in a<k>.zip, is expanded after c<k>.jar, which comes later in the top archive:
  // its y<k>.txt stays. Eight pairs, so that no listing order of the names gives it by chance.
  Entries first;
  Entries after;
  Tree expected;
  for (int k = 0; k < 8; ++k) {
    const std::string y = "y" + std::to_string(k) + ".txt";
    const std::string b = StoredZip({{y, "from b"}});
    first.emplace_back("a" + std::to_string(k) + ".zip",
                       StoredZip({{"b" + std::to_string(k) + ".zip", b}}));
    after.emplace_back("c" + std::to_string(k) + ".jar", StoredZip({{y, "from c"}}));
    expected[y] = "from b";
  }
  WriteFile(dir.path() / "a.zip", StoredZip(WithFiller(first, after)));
  const auto outcome = Call("ExtractArc", {dir / "a.zip", Out()});
  ASSERT_TRUE(outcome.ok) << host::Utf8(outcome.error);
  EXPECT_EQ(WithoutFiller(OutTree()), expected);
}

TEST_F(ExtractArcTest, TheTopArchivesProblemsComeBeforeThoseOfTheArchivesItHolds) {
  WriteFile(dir.path() / "a.zip", StoredZip(WithFiller({{"bad.zip", "not an archive"},
                                                        {"good.zip", StoredZip({{"g.txt", "g"}})}},
                                                       {{"c:drive.txt", "unsafe"}})));
  EXPECT_EQ(host::Utf8(Call("ExtractArc", {dir / "a.zip", Out()}).error),
            "Archive \"" + dir / "a.zip" +
                "\" was not fully extracted: c:drive.txt: unsafe path; kept nested archive "
                "bad.zip: cannot open the file as an archive");
  EXPECT_EQ(WithoutFiller(OutTree()), (Tree{{"bad.zip", "not an archive"}, {"g.txt", "g"}}));
}

// An output directory and items named beyond the Western code page the Windows tests run in.
// A nested archive of such a name is kept there: its set's other volumes would be looked for
// by 8-bit name, which would lead to other files.
TEST_F(ExtractArcTest, EveryNameOfTheOutputAndItsItemsIsUsedAsItIs) {
  // Both zips carry the UTF-8 flag, so their names have one reading and do not depend on any code
  // page.
  const std::string nested = StoredZip({{"в.txt", "1"}}, true);
  WriteFile(dir.path() / "a.zip",
            StoredZip({{"архив.zip", nested}, {"Ελληνικά/😀.txt", "2"}}, true));
  const std::string out = dir / "вывод";
  const auto outcome = Call("ExtractArc", {dir / "a.zip", out});
  Tree expected = {{"Ελληνικά/", ""}, {"Ελληνικά/😀.txt", "2"}};
#ifdef _WIN32
  // The message is text in the code page, which has no Cyrillic: the five letters of the archive's
  // name become five question marks. The files themselves keep their true names.
  EXPECT_EQ(host::Utf8(outcome.error),
            "Archive \"" + dir / "a.zip" +
                "\" was not fully extracted: kept nested archive ?????.zip: its name cannot be "
                "written in the code page");
  // Kept means not expanded either: the nested zip stays with its content unchanged, and its item
  // is absent from the tree.
  expected.insert({"архив.zip", nested});
#else
  EXPECT_TRUE(outcome.ok) << host::Utf8(outcome.error);
  expected.insert({"в.txt", "1"});
#endif
  // The output path is UTF-8 text, and Utf8Path converts it as such; a path built from the plain
  // string would be read in the code page on Windows.
  EXPECT_EQ(TreeOf(Utf8Path(out)), expected);
}

TEST_F(ExtractArcTest, NamesComeOutRightInTheCLocale) {
  WriteFile(dir.path() / "flagged.zip", StoredZip({{"Ёжик/café.txt", "2"}}, true));
  CopyToolFiles("unicode_names", dir.path());  // u.7z and u.tar of 日本😀.txt
  std::vector<std::string> archives = {"flagged.zip", "u.7z", "u.tar"};
  // All the archives go into one output directory, so this is the sum of their items. u.7z and
  // u.tar hold the same name, and the second simply overwrites the first; a name misread from
  // either would show up as an extra entry.
  Tree expected = {{"Ёжик/", ""}, {"Ёжик/café.txt", "2"}, {"日本😀.txt", "3"}};
#ifndef _WIN32
  // Code page 866 bytes of "Привет", as DOS and Windows tools write them, without the flag.
  // (Windows reads them in the OEM code page of the user's locale, as ExtractNamesTest shows.)
  const std::string cp866 = "\x8F\xE0\xA8\xA2\xA5\xE2";
  // The name begins with 0x8F, which cannot start a UTF-8 character, and the flag is not set, so
  // the reader has to fall back to a DOS code page. There the six bytes are six letters.
  WriteFile(dir.path() / "oem.zip", StoredZip({{cp866 + ".txt", "1"}}));
  archives.push_back("oem.zip");
  expected.insert({"Привет.txt", "1"});
#endif
  for (const std::string& archive : archives) {
    ASSERT_TRUE(Call("ExtractArc", {dir / archive, Out()}).ok) << archive;
  }
  EXPECT_EQ(OutTree(), expected);
}

}  // namespace
}  // namespace dorvane::testing
