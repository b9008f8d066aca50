// PackDir and PackFile: what the archives hold, the formats, and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <sstream>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "small_stack.h"
#endif

#include "access_checks.h"
#include "archive_test_util.h"
#include "library_fixture.h"
#include "run_program.h"

namespace dorvane::testing {
namespace {

/// The item paths `7z l` shows for an archive, in archive order, with "/" between parts, as
/// UTF-8 text.
std::vector<std::string> Listing(const std::string& archive) {
  std::vector<std::string> paths;
  // The -slt switch prints each item as a block of "Name = value" lines, and -ba drops the
  // headers, where the archive's own "Path = " line would otherwise be counted as an item. The
  // exit status is not looked at, so an archive that 7z cannot read may look like an empty one
  // here.
  std::istringstream lines(
      RunSevenZip({"l", "-ba", "-slt", "-sccUTF-8"}, Utf8Path(archive)).output);
  for (std::string line; std::getline(lines, line);) {
    // rfind with position 0 can match at the start of the line and nowhere else, so a value that
    // merely contains "Path = " is passed over.
    if (line.rfind("Path = ", 0) != 0) continue;
    // 7 is the length of "Path = "; "Path = sub/y.txt" gives "sub/y.txt".
    std::string path = line.substr(7);
    std::replace(path.begin(), path.end(), '\\', '/');
    paths.push_back(path);
  }
  return paths;
}

// The first two bytes tell the two written formats apart: "PK" for zip, "7z" for 7z. A file
// shorter than that gives a shorter string, which matches neither.
std::string Magic(const std::string& path) {
  return ReadFile(path).substr(0, 2);
}

class PackTest : public LibraryTest {
 protected:
  // Text rather than a path, so it can go straight into call arguments and expected messages. The
  // folder is not made here: each test fills it first, or leaves it out on purpose.
  std::string Src() const { return dir / "src"; }
};

// The rule on dots is for folders: .svn and .cache are left out with all that lies below them,
// while .hidden_file, a plain file, is packed. The folder "empty" holds no file and so leaves no
// item. That makes four items, two of them from the sample tree.
TEST_F(PackTest, PackDirTakesEveryFileButHiddenAndDotDirectoriesDepthFirst) {
  MakeSampleTree(dir.path() / "src");
  WriteFile(dir.path() / "src" / ".hidden_file", "h");
  WriteFile(dir.path() / "src" / ".svn" / "entries", "svn");
  WriteFile(dir.path() / "src" / ".cache" / "deep" / "f", "c");
  WriteFile(dir.path() / "src" / "sub" / "deeper" / "z.txt", "z");
  std::filesystem::create_directories(dir.path() / "src" / "empty");
  for (const char* format : {".7Z", ".ZIP"}) {
    SCOPED_TRACE(format);
    const std::string archive = dir / (std::string("a") + format);
    // The source is given with a trailing slash, which must not change the stored names: they
    // still begin just below src.
    ASSERT_TRUE(Call("PackDir", {Src() + "/", archive, format}).ok);
    std::vector<std::string> listed = Listing(archive);
    // An ASSERT, because the zip branch indexes the list and must not run on a shorter one.
    ASSERT_EQ(listed.size(), 4u);
    if (std::string(format) == ".ZIP") {
      // Zip keeps the order handed over (7z sorts for its solid blocks): depth first, a
      // subdirectory's files before its parent's own files.
      EXPECT_EQ(listed[0], "sub/deeper/z.txt");
      EXPECT_EQ(listed[1], "sub/y.txt");
    }
    // Sorting lets one expected list serve both formats, whatever order each keeps.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed,
              (std::vector<std::string>{".hidden_file", "sub/deeper/z.txt", "sub/y.txt", "x.txt"}));
  }
}

#ifndef _WIN32
// A tree as deep as paths may go, packed through the contract on a thread with a small stack,
// as hosts often run calls: collecting the files does not recurse per folder.
TEST_F(PackTest, ATreeAsDeepAsPathsGoPacksOnASmallStack) {
  WriteFile(dir.path() / "src" / "top.txt", "top");
  // Made a folder at a time: the whole path is near the system's limit.
  std::string deep;
  // From here on the tree is built through folder descriptors, so each system call gets a
  // one-letter name and not the long path.
  int folder = open(Src().c_str(), O_RDONLY | O_DIRECTORY);
  // 1800 levels of "d/" make 3600 characters, which with the temporary folder's own path in front
  // stays below Linux's limit of 4096. A failed step leaves -1 in folder and ends the loop.
  for (int level = 0; level < 1800 && folder >= 0; ++level, deep += "d/") {
    const int child = mkdirat(folder, "d", 0755) == 0 ? openat(folder, "d", O_RDONLY) : -1;
    // The parent is closed as soon as the child is open, so one folder descriptor is held between
    // steps and not 1800.
    close(folder);
    folder = child;
  }
  ASSERT_GE(folder, 0);
  const int file = openat(folder, "f.txt", O_WRONLY | O_CREAT, 0644);
  // write returns the number of bytes written, 4 for "deep"; a file that could not be opened gives
  // -1 and fails the same check.
  EXPECT_EQ(file >= 0 ? write(file, "deep", 4) : -1, 4);
  if (file >= 0) close(file);
  close(folder);
  const host::CallOutcome outcome = CallOnSmallStack("PackDir", {Src(), dir / "a.zip", ".ZIP"});
  ASSERT_TRUE(outcome.ok) << host::Utf8(outcome.error);
  // Depth first: the deep folder's file before the top's own.
  EXPECT_EQ(Listing(dir / "a.zip"), (std::vector<std::string>{deep + "f.txt", "top.txt"}));
}
#endif

TEST_F(PackTest, PackedTreesExtractBackTheSame) {
  MakeSampleTree(dir.path() / "src");
  // Cyrillic, CJK, Greek and emoji: beyond the Western code page the Windows tests run in.
  WriteFile(dir.path() / Utf8Path("src/юникод/名前.txt"), "unicode");
  WriteFile(dir.path() / Utf8Path("src/Ελληνικά/😀.txt"), "emoji");
  for (const char* format : {".7z", ".zip"}) {
    SCOPED_TRACE(format);
    const std::string archive = dir / (std::string("round") + format);
    ASSERT_TRUE(Call("PackDir", {Src(), archive, format}).ok);
    // A new output folder for each format, so files from the first round cannot hide a file
    // missing in the second.
    TempDir out;
    ASSERT_TRUE(Call("ExtractArc", {archive, out.path().string()}).ok);
    EXPECT_EQ(TreeOf(out.path()), TreeOf(dir.path() / "src"));
  }
}

// Cyrillic, Greek, CJK and emoji names, beyond the Western code page the Windows tests run in,
// in the tree, in the archive's own name and in a single file's: each is stored as it is.
TEST_F(PackTest, NamesBeyondTheCodePageArePackedAsTheyAre) {
  MakeSampleTree(dir.path() / "src");
  WriteFile(Utf8Path(Src() + "/тест/Ελληνικά.txt"), "greek");
  WriteFile(Utf8Path(Src() + "/名前.txt"), "cjk");
  WriteFile(Utf8Path(Src() + "/😀.txt"), "emoji");
  for (const char* format : {".7z", ".zip"}) {
    SCOPED_TRACE(format);
    const std::string archive = dir / (std::string("архив") + format);
    ASSERT_TRUE(Call("PackDir", {Src(), archive, format}).ok);
    std::vector<std::string> listed = Listing(archive);
    // Strings compare by unsigned bytes, so the expected order follows UTF-8: ASCII names first,
    // then т (first byte 0xD1), 名 (0xE5) and the emoji (0xF0).
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"sub/y.txt", "x.txt", "тест/Ελληνικά.txt",
                                                "名前.txt", "😀.txt"}));
    const std::string single = dir / (std::string("один") + format);
    ASSERT_TRUE(Call("PackFile", {Src() + "/😀.txt", single, format}).ok);
    EXPECT_EQ(Listing(single), std::vector<std::string>{"😀.txt"});
  }
}

// The format's letters match in either case, but its dot is required: ".Zip" writes a zip, "zip"
// writes nothing. An unknown format is no error, so the call must succeed in each row and the file
// alone shows what happened.
TEST_F(PackTest, FormatDecidesAndOnlySevenZipAndZipAreWritten) {
  MakeSampleTree(dir.path() / "src");
  const struct {
    std::string format;
    std::string magic;  // empty: nothing written
  } cases[] = {{".zip", "PK"}, {".Zip", "PK"}, {".ZIP", "PK"}, {".7z", "7z"}, {".7Z", "7z"},
               {"7z", ""},     {"zip", ""},    {".tar", ""},   {".gz", ""},   {"", ""}};
  for (const auto& row : cases) {
    SCOPED_TRACE("format '" + row.format + "'");
    for (const char* method : {"PackDir", "PackFile"}) {
      const std::string archive = dir / "out.bin";
      const std::string source = std::string(method) == "PackDir" ? Src() : dir / "src/x.txt";
      ASSERT_TRUE(Call(method, {source, archive, row.format}).ok);
      if (row.magic.empty()) {
        EXPECT_FALSE(std::filesystem::exists(archive)) << method;
      } else {
        EXPECT_EQ(Magic(archive), row.magic) << method;
      }
      // Each call must start without out.bin, or an archive from the row before would pass for one
      // written by an unknown format. Removing a file that is not there does no harm.
      std::filesystem::remove(archive);
    }
  }
  // Left out, the format is ".7Z", whatever the archive's name says.
  ASSERT_TRUE(Call("PackDir", {Src(), dir / "default.zip"}).ok);
  EXPECT_EQ(Magic(dir / "default.zip"), "7z");
}

TEST_F(PackTest, PackFileStoresTheBareNameWithItsTimes) {
  WriteFile(dir.path() / "deep" / "er" / "report.txt", "report");
  const std::time_t modified = 981173106;  // 2001-02-03 04:05:06 UTC
  std::filesystem::last_write_time(
      dir.path() / "deep" / "er" / "report.txt",
      std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(modified)));
  ASSERT_TRUE(Call("PackFile", {dir / "deep/er/report.txt", dir / "r.7z", ".7z"}).ok);
  EXPECT_EQ(Listing(dir / "r.7z"), std::vector<std::string>{"report.txt"});
  // 7z shows the local time.
  char local[32];
  // The text takes 11 characters for "Modified = " and 19 for the time, 30 in all, and fits the
  // 32-byte buffer with its closing zero. In UTC it reads "Modified = 2001-02-03 04:05:06". It is
  // searched for as a part of the output, so any fraction of a second printed after it does not
  // matter.
  std::strftime(local, sizeof local, "Modified = %Y-%m-%d %H:%M:%S", std::localtime(&modified));
  EXPECT_NE(RunSevenZip({"l", "-slt"}, dir / "r.7z").output.find(local), std::string::npos);
}

// Folders are not stored as items, so a tree of nothing but folders gives an archive with no
// items, and that is a success with a file written, unlike a missing source.
TEST_F(PackTest, EmptyTreesGiveEmptyArchives) {
  std::filesystem::create_directories(dir.path() / "src" / "only" / "dirs");
  for (const char* format : {".7z", ".zip"}) {
    const std::string archive = dir / (std::string("e") + format);
    ASSERT_TRUE(Call("PackDir", {Src(), archive, format}).ok);
    EXPECT_TRUE(std::filesystem::exists(archive));
    EXPECT_TRUE(Listing(archive).empty());
    // An empty listing alone does not prove a readable archive, since Listing ignores the exit
    // status; 7z's own test must accept the file too.
    EXPECT_EQ(RunSevenZip({"t"}, archive).status, 0);
  }
}

// The output lies inside the tree being packed. In the second round self.zip exists before the
// call, so a walk that took it in would list three items and not the sample's two.
TEST_F(PackTest, TheArchiveItselfIsNeverPacked) {
  MakeSampleTree(dir.path() / "src");
  // New inside the tree, then existing there when packing again: both times left out.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(Call("PackDir", {Src(), dir / "src/self.zip", ".zip"}).ok);
    const std::vector<std::string> listed = Listing(dir / "src/self.zip");
    EXPECT_EQ(listed.size(), 2u) << "round " << round;
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "self.zip"), 0);
  }
}

// The second call must build the archive anew: adding to the old one, as "7z a" does, would keep
// first.txt in the list.
TEST_F(PackTest, PackingAgainReplacesTheArchive) {
  WriteFile(dir.path() / "src" / "first.txt", "1");
  ASSERT_TRUE(Call("PackDir", {Src(), dir / "a.7z"}).ok);
  std::filesystem::remove(dir.path() / "src" / "first.txt");
  WriteFile(dir.path() / "src" / "second.txt", "2");
  ASSERT_TRUE(Call("PackDir", {Src(), dir / "a.7z"}).ok);
  EXPECT_EQ(Listing(dir / "a.7z"), std::vector<std::string>{"second.txt"});
  EXPECT_EQ(TreeOf(dir.path()).count("a.7z"), 1u);
}

// A source that is missing, empty or of the wrong kind (a file for PackDir, a folder for PackFile)
// makes the call succeed without writing. A source that exists but cannot be read is an error
// instead, as WhatCannotBeReadIsAnErrorAndNoArchiveIsWritten checks.
TEST_F(PackTest, MissingSourcesWriteNothing) {
  WriteFile(dir.path() / "file.txt", "f");
  const struct {
    const char* method;
    std::string source;
  } cases[] = {
      {"PackDir", dir / "missing"},      {"PackDir", dir / "file.txt"},     {"PackDir", ""},
      {"PackFile", dir / "missing.txt"}, {"PackFile", dir.path().string()}, {"PackFile", ""}};
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.method) + " " + row.source);
    ASSERT_TRUE(Call(row.method, {row.source, dir / "a.7z", ".7z"}).ok);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a.7z"));
  }
}

// Two targets that cannot be made: one in folders that do not exist, and an empty name. Only the
// start of the message is compared, so the system's reason may differ between them.
TEST_F(PackTest, AnArchiveThatCannotBeCreatedIsAnErrorAndNoDirectoryIsMade) {
  MakeSampleTree(dir.path() / "src");
  for (const std::string& archive : {dir / "no/such/dir/a.7z", std::string()}) {
    SCOPED_TRACE(archive);
    const auto outcome = Call("PackDir", {Src(), archive, ".7z"});
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.error.find(u"Cannot create file"), std::u16string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "no"));
}

TEST_F(PackTest, AFailedReadRaisesAndLeavesTheOldArchiveAlone) {
  // Reading the start of /proc/self/mem fails, so the engine's read of the file fails.
  if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc";
  WriteFile(dir.path() / "a.zip", "previous archive");
  const auto outcome = Call("PackFile", {"/proc/self/mem", dir / "a.zip", ".zip"});
  EXPECT_FALSE(outcome.ok);
#ifdef _WIN32
  // Wine shows its own process's /proc; the system's reason for the failed read differs.
  EXPECT_EQ(outcome.error.rfind(u"Cannot read file \"Z:\\proc\\self\\mem\". ", 0), 0u)
      << host::Utf8(outcome.error);
#else
  EXPECT_EQ(outcome.error, u"Cannot read file \"/proc/self/mem\". Input/output error");
#endif
  // The old bytes survive only if a.zip is left untouched until the new archive is complete.
  EXPECT_EQ(ReadFile(dir.path() / "a.zip"), "previous archive");
  EXPECT_EQ(TreeOf(dir.path()).size(), 1u);  // no temporary file left beside it
}

TEST_F(PackTest, WhatCannotBeReadIsAnErrorAndNoArchiveIsWritten) {
  namespace fs = std::filesystem;
  MakeSampleTree(dir.path() / "src");
  WriteFile(dir.path() / "src/closed/inside.txt", "i");
  WriteFile(dir.path() / "src/secret.txt", "s");
  WriteFile(dir.path() / "old.7z", "previous archive");
  // Asked before any permission is changed: a user such as root reads closed files all the same,
  // and the expected errors would not come.
  PermissionsEnforced enforced;
  if (!enforced.Effective()) GTEST_SKIP() << "this user reads files whatever their permissions";
  const struct {
    const char* name;
    fs::path closed;  // made unreadable for the case
    const char* method;
    std::string source;
    std::u16string error;
  } cases[] = {
      {"unreadable subdirectory", dir.path() / "src/closed", "PackDir", Src(),
       host::Utf16("Cannot read directory \"" + dir / "src/closed" + "\". Permission denied")},
      {"unreadable top directory", dir.path() / "src", "PackDir", Src(),
       host::Utf16("Cannot read directory \"" + Src() + "\". Permission denied")},
      {"unreadable file in the tree", dir.path() / "src/secret.txt", "PackDir", Src(),
       host::Utf16("Cannot open file \"" + dir / "src/secret.txt" + "\". Permission denied")},
      {"unreadable single file", dir.path() / "src/secret.txt", "PackFile", dir / "src/secret.txt",
       host::Utf16("Cannot open file \"" + dir / "src/secret.txt" + "\". Permission denied")},
  };
  // Between closing the path and restoring it there are EXPECTs and no ASSERT: an ASSERT would
  // leave the test with the path still closed.
  for (const auto& c : cases) {
    const auto before = fs::status(c.closed).permissions();
    fs::permissions(c.closed, fs::perms::none);
    // One target is new and one exists, so a failure must neither create an archive nor touch an
    // old one. The format stays ".7z" for both, as the name does not decide it.
    for (const char* archive : {"new.zip", "old.7z"}) {
      SCOPED_TRACE(std::string(c.name) + " into " + archive);
      const auto outcome = Call(c.method, {c.source, dir / archive, ".7z"});
      EXPECT_FALSE(outcome.ok);
      EXPECT_EQ(outcome.error, c.error);
      EXPECT_FALSE(fs::exists(dir.path() / "new.zip"));
      EXPECT_EQ(ReadFile(dir.path() / "old.7z"), "previous archive");
      // The two entries are src and old.7z. The top level alone is counted, which also works while
      // src itself is closed and cannot be walked.
      EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
          << "a temporary archive is left";
    }
    // Restored before the next case: with src still closed, the case of the unreadable file would
    // fail on the folder and give another message.
    fs::permissions(c.closed, before);
  }
}

TEST_F(PackTest, AFullDiskIsReportedWithTheSystemsReason) {
#ifdef _WIN32
  GTEST_SKIP() << "a file size limit needs a POSIX shell's ulimit";
#endif
  // The command-line host under a 64 KiB file size limit: writes beyond it fail with EFBIG, as
  // they would with ENOSPC on a full disk.
  std::string noise;
  // A linear congruential generator with a fixed seed gives the same bytes in each run. The high
  // byte is taken because the low bits of such a generator repeat after short periods: the first x
  // is 1103527590, and shifted right by 24 it gives 65, an "A". The 1 MiB of noise cannot be
  // packed below the 64 KiB limit.
  for (uint32_t i = 0, x = 1; i < 1024 * 1024; ++i) {
    x = x * 1103515245 + 12345;
    noise += static_cast<char>(x >> 24);
  }
  WriteFile(dir.path() / "src/noise.bin", noise);
  WriteFile(dir.path() / "a.7z", "previous archive");
  const std::string archive = dir / "a.7z";
  for (const char* format : {".7z", ".zip"}) {
    SCOPED_TRACE(format);
    // SIGXFSZ would kill the process at the limit. The shell ignores it, and an ignored signal
    // stays ignored across exec, so the write returns EFBIG and the host can report it. The three
    // words after the script become $0, $1 and $2: source, archive and format.
    const std::string command = "bash -c 'trap \"\" XFSZ; ulimit -f 64; exec \"" DORVANE_BINARY_DIR
                                "/dorvane\" PackDir \"$0\" \"$1\" \"$2\"' " +
                                Quoted(Src()) + " " + Quoted(archive) + " " + format + " 2>" +
                                Quoted(dir / "stderr");
    EXPECT_NE(std::system(command.c_str()), 0);
    // The whole of stderr is compared, so the message must name the archive the caller asked for
    // and nothing else may be printed.
    EXPECT_EQ(ReadFile(dir.path() / "stderr"),
              "Cannot write file \"" + archive + "\". File too large\n");
    EXPECT_EQ(ReadFile(archive), "previous archive");
    EXPECT_EQ(TreeOf(dir.path()).size(), 4u) << "src/, its file, a.7z and stderr only";
  }
}

TEST_F(PackTest, AKilledHostLeavesTheOldArchiveAndNoTemporary) {
  // A tree of noise, which no codec shrinks: the archive grows as the files are read.
  std::string noise(1 << 20, '\0');
  // 48 files of 1 MiB each keep the host writing long enough to be killed in the middle. Each file
  // has its own seed, 7 to 54, since equal files could be packed as repeats of the first.
  for (int file = 0; file < 48; ++file) {
    for (uint32_t i = 0, x = 7u + static_cast<uint32_t>(file); i < noise.size(); ++i) {
      x = x * 1103515245 + 12345;
      noise[i] = static_cast<char>(x >> 24);
    }
    // The files are spread over four folders by number: file 5 goes to src/d1/5.bin.
    WriteFile(dir.path() / ("src/d" + std::to_string(file % 4)) / (std::to_string(file) + ".bin"),
              noise);
  }
  WriteFile(dir.path() / "a.7z", "previous archive");
  // Names are enough to find a temporary left anywhere under the test's folder; the old archive's
  // content is checked on its own.
  const auto names = [&] {
    std::vector<std::string> names;
    for (const auto& [name, content] : TreeOf(dir.path())) names.push_back(name);
    return names;
  };
  const std::vector<std::string> before = names();
  for (const char* format : {".7Z", ".ZIP"}) {
    SCOPED_TRACE(format);
    ASSERT_TRUE(KillWhileWriting(HostProgram(), {"PackDir", Src(), dir / "a.7z", format},
                                 std::filesystem::canonical(dir.path()), 2 << 20));
    EXPECT_EQ(ReadFile(dir / "a.7z"), "previous archive");
    EXPECT_EQ(names(), before);
  }
}

TEST_F(PackTest, AReplacedArchiveKeepsItsPermissionsAndAReadOnlyOneIsRefused) {
  namespace fs = std::filesystem;
  WriteFile(dir.path() / "report.txt", "report");
  WriteFile(dir.path() / "private.7z", "old");
  // Narrower than what a new file usually gets, so a replacement that did not take over the old
  // permissions would show.
  fs::permissions(dir.path() / "private.7z", fs::perms::owner_read | fs::perms::owner_write);
  // As the system shows them (Windows shows only whether a file is read-only).
  const fs::perms kept = fs::status(dir.path() / "private.7z").permissions();
  ASSERT_TRUE(Call("PackFile", {dir / "report.txt", dir / "private.7z"}).ok);
  EXPECT_EQ(Listing(dir / "private.7z"), std::vector<std::string>{"report.txt"});
  EXPECT_EQ(fs::status(dir.path() / "private.7z").permissions(), kept);

  WriteFile(dir.path() / "locked.7z", "old");
  // On POSIX, renaming a file over a read-only one needs write permission on the folder, not on
  // the file. The refusal expected below therefore does not come from the rename itself.
  fs::permissions(dir.path() / "locked.7z", fs::perms::owner_read | fs::perms::group_read);
  PermissionsEnforced enforced;
  if (!enforced.Effective()) GTEST_SKIP() << "this user writes files whatever their permissions";
  for (const char* method : {"PackFile", "PackDir"}) {
    SCOPED_TRACE(method);
    const std::string source = std::string(method) == "PackFile" ? dir / "report.txt" : Src();
    MakeSampleTree(dir.path() / "src");
    const auto outcome = Call(method, {source, dir / "locked.7z"});
    EXPECT_FALSE(outcome.ok);
    // The message names the archive itself, and its old content must still be there after the
    // refusal.
    EXPECT_EQ(outcome.error,
              host::Utf16("Cannot create file \"" + dir / "locked.7z" + "\". Permission denied"));
    EXPECT_EQ(ReadFile(dir.path() / "locked.7z"), "old");
  }
}

}  // namespace
}  // namespace dorvane::testing
