// ExtractArc under threads, races and faults: calls at once on separate and shared objects,
// a tree changed under a running call, failing items, damaged archives and other users' files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

#include "archive_test_util.h"
#include "host_threads.h"
#include "library_fixture.h"
#include "own_process.h"
#include "small_stack.h"

namespace dorvane::testing {
namespace {

using Tree = std::map<std::string, std::string>;
namespace fs = std::filesystem;

using ExtractIntegrityTest = ExtractionTest;

// Thread t's archive: files of its own and a nested zip of more, so that every call also
// scans, expands and deletes.
Tree ThreadArchiveTree(int t) {
  Tree expected;
  // The content names both thread and file, so a file that strayed from another thread's archive
  // shows as a wrong tree: t3/f7.txt holds "thread 3 file 7".
  for (int f = 0; f < 20; ++f) {
    expected["t" + std::to_string(t) + "/f" + std::to_string(f) + ".txt"] =
        "thread " + std::to_string(t) + " file " + std::to_string(f);
  }
  return expected;
}

// Splits the thread's 20 files by turns in the map's name order: f0.txt goes to the outer zip,
// f1.txt to the inner, f10.txt to the outer, ten each. The inner zip's items carry the same t0/
// prefix and are expanded into the output root, so only a call that also expands the nested zip
// gives the full set.
void MakeThreadArchive(const fs::path& archive, int t) {
  const Tree files = ThreadArchiveTree(t);
  std::vector<std::pair<std::string, std::string>> outer, inner;
  int i = 0;
  for (const auto& [name, content] : files)
    (i++ % 2 == 0 ? outer : inner).emplace_back(name, content);
  outer.emplace_back("nested/inner" + std::to_string(t) + ".zip", StoredZip(inner));
  WriteFile(archive, StoredZip(outer));
}

// A directory is listed with a trailing slash and empty content. nested/ stays in the tree because
// expanding deletes the archive, not the directory that held it.
Tree ExpectedThreadTree(int t) {
  Tree expected = ThreadArchiveTree(t);
  expected["t" + std::to_string(t) + "/"] = "";
  expected["nested/"] = "";
  return expected;
}

TEST_F(ExtractIntegrityTest, EightThreadsOnSeparateAndSharedObjects) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 4;
  for (int t = 0; t < kThreads; ++t)
    MakeThreadArchive(dir.path() / ("a" + std::to_string(t) + ".zip"), t);
  WriteFile(dir.path() / "digest.bin", "The quick brown fox jumps over the lazy dog");
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "one shared object" : "an object per thread");
    const std::vector<std::string> failures = OnHostThreads(kThreads, [&](int t) {
      std::string failed;
      host::HostMemory memory;
      std::unique_ptr<host::Component> own;
      if (!shared) own = std::make_unique<host::Component>(TheLibrary(), memory);
      host::Component& object = shared ? *component : *own;
      for (int round = 0; round < kRounds; ++round) {
        const fs::path out = dir.path() / ("out" + std::to_string(t) + "-" + std::to_string(round) +
                                           (shared ? "s" : "p"));
        const host::CallOutcome outcome = object.Call(
            u"ExtractArc",
            {host::Utf16(dir / ("a" + std::to_string(t) + ".zip")), host::Utf16(out.string())});
        if (!outcome.ok) failed += "call failed: " + host::Utf8(outcome.error) + "\n";
        if (TreeOf(out) != ExpectedThreadTree(t)) failed += "wrong tree in " + out.string() + "\n";
        const host::CallOutcome digest = object.Call(u"FileMD5", {host::Utf16(dir / "digest.bin")});
        if (!digest.ok || digest.text != u"9E107D9D372BB6826BD81D3542A419D6") {
          failed += "wrong digest\n";
        }
      }
      return failed;
    });
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
  }
}

// Runs body in a child process (for limits and identities that must not touch the test
// program itself); its result is the child's exit status, -1 when it did not exit.
int InChild(const std::function<int()>& body) {
  const pid_t child = fork();
  // _exit ends the child without destructors, exit handlers or a second flush of copied stdio
  // buffers, so the fixture's directory is not cleaned up under the parent.
  if (child == 0) _exit(body());
  int status = 0;
  // A failed fork, a failed wait and a child killed by a signal all give -1, which no body here
  // returns; the bodies use 0 for success, 1 for a wrong error text and 2 for a failed setup.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string NotFullyExtracted(const std::string& archive, const std::string& failures) {
  return "Archive \"" + archive + "\" was not fully extracted: " + failures;
}

// Every file below root that holds the text, by relative path.
std::vector<std::string> FilesHolding(const fs::path& root, const std::string& text) {
  std::vector<std::string> found;
  std::error_code ignored;
  // The iterator does not descend into links to directories, so a link left in the tree cannot
  // bring in files from outside root. An error ends the walk quietly, and a missing root gives an
  // empty list.
  for (auto it = fs::recursive_directory_iterator(root, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // is_regular_file follows links, so links to files have to be ruled out separately.
    if (it->is_regular_file() && !it->is_symlink() &&
        ReadFile(it->path()).find(text) != std::string::npos) {
      found.push_back(it->path().lexically_relative(root).string());
    }
  }
  return found;
}

TEST_F(ExtractIntegrityTest, ALinkSwappedInDuringTheRunLeadsNowhere) {
  // The caller's private directory, and a tree that another user could write to.
  const fs::path secret = dir.path() / "private";
  fs::create_directories(secret);
  fs::permissions(secret, fs::perms::owner_all);
  // Named as the found archive is: a path followed through the link would reach it.
  Zip(secret / "x.zip", {{"secret.txt", "SECRET CONTENT"}});
  const std::string private_zip = ReadFile(secret / "x.zip");
  // This becomes sub/x.zip in the outer archive, so a run has to write, find, open and delete a
  // file in the very directory that is being swapped.
  Zip(dir.path() / "inner.zip", {{"sub/moved.txt", "inner"}});
  Zip(dir.path() / "a.zip",
      {{"sub/x.zip", ReadFile(dir.path() / "inner.zip")}, {"sub/f.txt", "f"}, {"g.txt", "g"}});
  const fs::path out = dir.path() / "out";
  const fs::path sub = out / "sub";
  std::atomic<bool> running{true};
  // The attacker: the subdirectory becomes a link to the private directory and back, as fast
  // as it can, all through the runs.
  std::thread attacker([&] {
    std::error_code ignored;
    while (running) {
      // The steps race with the extraction, so each may fail and its error is dropped. The first
      // covers the time before a run has made the output directory.
      fs::create_directories(out, ignored);
      fs::rename(sub, out / "parked", ignored);
      fs::create_directory_symlink(secret, sub, ignored);
      std::this_thread::yield();
      // Removes the link itself, never its target. If a run has meanwhile made a real sub with
      // files in it, this fails and the directory stays.
      fs::remove(sub, ignored);
      fs::rename(out / "parked", sub, ignored);
      // When a new sub blocked the move back, parked is still there; clearing it lets the next
      // turn park sub again.
      fs::remove_all(out / "parked", ignored);
    }
  });
  for (int run = 0; run < 300; ++run) {
    Call("ExtractArc", {dir / "a.zip", out.string()});  // may fail: a link was in the way
  }
  running = false;
  attacker.join();
  // Three ways through the link are checked: nothing was created or deleted in the private
  // directory, its x.zip was not overwritten, and its content was not expanded into the output.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(secret)) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"x.zip"});
  EXPECT_EQ(ReadFile(secret / "x.zip"), private_zip);
  EXPECT_EQ(FilesHolding(out, "SECRET"), std::vector<std::string>{});
}

TEST_F(ExtractIntegrityTest, AFullDiskLeavesTheFileItWouldReplace) {
  const fs::path out = dir.path() / "out";
  fs::create_directories(out);
  const std::string old_content(100 * 1024, 'o');
  // The old file is 100 KiB and the new one 300 KiB. Both limits lie between them, 256 KiB for the
  // file system and 200 KiB for the file size, so the old file fits and writing the new one fails.
  WriteFile(out / "big.bin", old_content);
  fs::permissions(out / "big.bin", fs::perms(0640));
  Zip(dir.path() / "a.zip", {{"big.bin", std::string(300 * 1024, 'n')}, {"small.txt", "s"}});
  const std::string expected_error = "Cannot write file \"" + (out / "big.bin").string() + "\". ";
  // A small file system where one can be mounted, else a file-size limit.
  const bool mounted = mount("tmpfs", out.c_str(), "tmpfs", 0, "size=256k") == 0;
  std::string error;
  if (mounted) {
    // The mount hides the file written above, so it is made again on the new file system with the
    // same mode.
    WriteFile(out / "big.bin", old_content);
    fs::permissions(out / "big.bin", fs::perms(0640));
    error = ErrorOf(Call("ExtractArc", {dir / "a.zip", out.string()}));
    EXPECT_EQ(error, expected_error + "No space left on device");
  } else {
    // The limit holds for a whole process, and a lowered hard limit cannot be raised again without
    // privilege, so it is set in a child.
    const int status = InChild([&] {
      // By default this signal kills the process that passes the limit; ignored, it lets the write
      // fail with the error that the call reports.
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{200 * 1024, 200 * 1024};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
      return ErrorOf(Call("ExtractArc", {dir / "a.zip", out.string()})) ==
                     expected_error + "File too large"
                 ? 0
                 : 1;
    });
    EXPECT_EQ(status, 0);
  }
  // The listing also shows that the call ended at big.bin: small.txt, the item after it, was not
  // written.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename());
  EXPECT_EQ(ReadFile(out / "big.bin"), old_content);
  EXPECT_EQ(fs::status(out / "big.bin").permissions(), fs::perms(0640));
  EXPECT_EQ(names, std::vector<std::string>{"big.bin"});  // no temporary left behind
  // Comes after the checks, because the files disappear with the file system.
  if (mounted) umount(out.c_str());
}

TEST_F(ExtractIntegrityTest, FailingItemsLeaveExistingFilesAndAreReported) {
  Sh("printf secret > s.txt && zip -q -P pw enc.zip s.txt && 7z a -bd -ppw enc.7z s.txt >/dev/null"
     " && 7z a -bd -ppw -mhe=on hidden.7z s.txt >/dev/null"
     " && head -c 100000 /dev/urandom > r.bin && zip -q plain.zip r.bin s.txt && "
     "7z a -bd full.7z r.bin s.txt >/dev/null && head -c 300 full.7z > cut.7z && "
     "printf 'not an archive at all' > text.zip");
  // A damaged zip: the middle of r.bin's data flipped (its checksum then fails).
  std::string damaged = ReadFile(dir.path() / "plain.zip");
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0xFF);
  WriteFile(dir.path() / "damaged.zip", damaged);
  const struct {
    const char* archive;
    const char* failures;
  } cases[] = {
      {"enc.zip", "s.txt: encrypted: this library takes no password"},
      {"enc.7z", "s.txt: encrypted: this library takes no password"},
      {"hidden.7z", "the archive's headers are encrypted: this library takes no password"},
      {"damaged.zip", "r.bin: CRC error"},
      {"cut.7z", "cannot open the file as an archive"},
      {"text.zip", "cannot open the file as an archive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    const fs::path out = dir.path() / (std::string("out-") + c.archive);
    WriteFile(out / "s.txt", "existing s");
    WriteFile(out / "r.bin", "existing r");
    EXPECT_EQ(ErrorOf(Call("ExtractArc", {dir / c.archive, out.string()})),
              NotFullyExtracted(dir / c.archive, c.failures));
    EXPECT_EQ(ReadFile(out / "r.bin"), "existing r");
    // Whatever did extract is there; nothing else is.
    const Tree tree = TreeOf(out);
    EXPECT_EQ(tree.size(), 2u);
    if (std::string(c.archive) == "damaged.zip") {
      EXPECT_EQ(tree.at("s.txt"), "secret");
    } else {
      EXPECT_EQ(tree.at("s.txt"), "existing s");
    }
  }
}

TEST_F(ExtractIntegrityTest, ReplacedFilesKeepTheirPermissionsAndNewOnesTakeTheDefaults) {
  const fs::path out = dir.path() / "out";
  WriteFile(out / "kept.txt", "old");
  fs::permissions(out / "kept.txt", fs::perms(0600));
  Zip(dir.path() / "a.zip", {{"kept.txt", "new"}, {"fresh.txt", "fresh"}});
  // With this mask a new file gets 0666 without 027, which is 0640. That differs from kept.txt's
  // 0600, so the two rules can be told apart. The mask belongs to the whole process and is put
  // back before an assertion can leave the test.
  const mode_t mask = umask(027);
  const auto outcome = Call("ExtractArc", {dir / "a.zip", out.string()});
  umask(mask);
  ASSERT_TRUE(outcome.ok) << ErrorOf(outcome);
  EXPECT_EQ(ReadFile(out / "kept.txt"), "new");
  EXPECT_EQ(fs::status(out / "kept.txt").permissions(), fs::perms(0600));
  EXPECT_EQ(fs::status(out / "fresh.txt").permissions(), fs::perms(0640));
}

TEST_F(ExtractIntegrityTest, AFileTheCallerMayNotWriteIsNotReplaced) {
  // Run as a user for whom the file's permission bits count (root may write anything).
  const fs::path out = dir.path() / "out";
  WriteFile(out / "locked.txt", "locked");
  fs::permissions(out / "locked.txt", fs::perms(0444));
  Zip(dir.path() / "a.zip", {{"locked.txt", "new"}});
  // The other user must be able to reach and write the directories. Replacing the file by a rename
  // would then be permitted, so the refusal has to come from the file's own mode.
  fs::permissions(dir.path(), fs::perms(0777));
  fs::permissions(out, fs::perms(0777));
  const std::string expected =
      "Cannot create file \"" + (out / "locked.txt").string() + "\". Permission denied";
  const int status = InChild([&] {
    // The group is changed first, since after giving up root the process may no longer change it.
    // Without root the test runs as the file's owner, whom mode 0444 also denies writing.
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 2;
    return ErrorOf(Call("ExtractArc", {dir / "a.zip", out.string()})) == expected ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(out / "locked.txt"), "locked");
  EXPECT_EQ(TreeOf(out).size(), 1u);
}

TEST_F(ExtractIntegrityTest, LinksInNestedArchivesKeepTheirArchiveWhenSkipped) {
  // inside.tar has a hard link and a relative link that stay within the output; leaks.tar has an
  // absolute link that points out of it.
  Sh("mkdir -p s1 s2 && cd s1 && printf data > f && ln f hard && ln -s f soft && "
     "tar -cf ../inside.tar f hard soft && cd ../s2 && printf data > g && ln -s /etc/passwd out "
     "&& tar -cf ../leaks.tar g out");
  Zip(dir.path() / "a.zip", {{"in/inside.tar", ReadFile(dir.path() / "inside.tar")},
                             {"lk/leaks.tar", ReadFile(dir.path() / "leaks.tar")}});
  EXPECT_EQ(ErrorOf(Call("ExtractArc", {dir / "a.zip", Out()})),
            NotFullyExtracted(dir / "a.zip",
                              "kept nested archive lk/leaks.tar: out: symbolic link leads out of "
                              "the output directory"));
  const Tree tree = OutTree();
  EXPECT_EQ(tree.count("in/inside.tar"), 0u);  // fully extracted: gone
  EXPECT_EQ(tree.at("lk/leaks.tar"), ReadFile(dir.path() / "leaks.tar"));
  // Nested items land in the output root, not beside their archive: hard, not in/hard. A symbolic
  // link is listed with a trailing @ and its target as content.
  EXPECT_EQ(tree.at("hard"), "data");
  EXPECT_EQ(tree.at("soft@"), "f");
  // The refused link does not hold back its neighbour g, though it does keep leaks.tar from being
  // deleted.
  EXPECT_EQ(tree.at("g"), "data");
  EXPECT_EQ(tree.count("out@"), 0u);
  // Equal content could also come from a copy; this proves that both names are the same file.
  EXPECT_TRUE(fs::equivalent(dir.path() / "out" / "f", dir.path() / "out" / "hard"));
}

TEST_F(ExtractIntegrityTest, ANestedArchivesOwnNameTakesItsItemOnlyOnceItIsGone) {
  Zip(dir.path() / "other.zip", {{"o.txt", "o"}});
  // Complete: its own n.zip item takes its place and expands in turn.
  Zip(dir.path() / "n.zip", {{"n.zip", ReadFile(dir.path() / "other.zip")}, {"fine.txt", "fine"}});
  Zip(dir.path() / "b.zip", {{"n.zip", ReadFile(dir.path() / "n.zip")}});
  const auto outcome = Call("ExtractArc", {dir / "b.zip", Out()});
  EXPECT_TRUE(outcome.ok) << ErrorOf(outcome);
  EXPECT_EQ(OutTree(), (Tree{{"fine.txt", "fine"}, {"o.txt", "o"}}));

  // An item fails: the archive is kept whole, and its own-named item never replaces it.
  Sh("mkdir -p t && cp other.zip t/n.zip && printf secret > s.txt && zip -q -P pw kept.zip s.txt "
     "&& cd t && zip -q ../kept.zip n.zip");
  Zip(dir.path() / "c.zip", {{"n.zip", ReadFile(dir.path() / "kept.zip")}});
  TempDir other;
  EXPECT_EQ(ErrorOf(Call("ExtractArc", {dir / "c.zip", other.path().string()})),
            NotFullyExtracted(
                dir / "c.zip",
                "kept nested archive n.zip: s.txt: encrypted: this library takes no password"));
  EXPECT_EQ(TreeOf(other.path()), (Tree{{"n.zip", ReadFile(dir.path() / "kept.zip")}}));
}

TEST_F(ExtractIntegrityTest, AnotherUsersArchiveIsLeftAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "making a file of another user needs root";
  Zip(dir.path() / "out" / "theirs.zip", {{"their.txt", "theirs"}});
  ASSERT_EQ(chown((dir.path() / "out" / "theirs.zip").c_str(), 65534, 65534), 0);
  Zip(dir.path() / "a.zip", {{"mine.txt", "mine"}});
  // The call succeeds: an archive passed over for its owner is not reported as a kept one, unlike
  // the unreadable fake.zip in the next test.
  EXPECT_TRUE(Call("ExtractArc", {dir / "a.zip", Out()}).ok);
  EXPECT_EQ(OutTree(),
            (Tree{{"mine.txt", "mine"}, {"theirs.zip", StoredZip({{"their.txt", "theirs"}})}}));
}

/// How many times the file was opened while body ran.
int OpensDuring(const fs::path& file, const std::function<void()>& body) {
  const int watch = inotify_init1(IN_NONBLOCK);
  EXPECT_GE(watch, 0);
  EXPECT_GE(inotify_add_watch(watch, file.c_str(), IN_OPEN), 0);
  body();
  int opens = 0;
  alignas(inotify_event) char events[4096];
  for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;) {
    for (char* at = events; at < events + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if ((event->mask & IN_OPEN) != 0) ++opens;
      at += sizeof(inotify_event) + event->len;
    }
  }
  close(watch);
  return opens;
}

// A file that only carries an archive extension stands in the output directory, and a chain
// takes ten passes. By default no pass looks at what the call did not write; in the tree's
// scope the file is read once, kept and reported.
TEST_F(ExtractIntegrityTest, AFileThatWasThereIsNeverOpenedOrInTheTreesScopeOpenedOnce) {
  const bool tree = InOwnProcess();
  const std::string fake(1 << 20, 'f');
  WriteFile(dir.path() / "out" / "fake.zip", fake);
  Zip(dir.path() / "l10.zip", {{"deep.txt", "10"}});
  for (int level = 9; level >= 0; --level) {
    const std::string inner = "l" + std::to_string(level + 1) + ".zip";
    Zip(dir.path() / ("l" + std::to_string(level) + ".zip"),
        {{inner, ReadFile(dir.path() / inner)}});
  }
  host::CallOutcome outcome;
  const int opens = OpensDuring(dir.path() / "out" / "fake.zip", [&] {
    outcome = Call("ExtractArc", {dir / "l0.zip", Out()});
  });
  EXPECT_EQ(OutTree().at("deep.txt"), "10");
  EXPECT_EQ(ReadFile(dir.path() / "out" / "fake.zip"), fake);
  if (tree) {
    EXPECT_EQ(ErrorOf(outcome), NotFullyExtracted(dir / "l0.zip",
                                                  "kept nested archive fake.zip: "
                                                  "cannot open the file as an "
                                                  "archive"));
    EXPECT_EQ(opens, 1);
  } else {
    EXPECT_TRUE(outcome.ok) << ErrorOf(outcome);
    EXPECT_EQ(opens, 0);
  }
}

// One file 5,000 folders deep, and a zip beside it, through the contract on a thread with a
// small stack, as hosts often run calls: nothing in the extraction recurses per folder.
TEST_F(ExtractIntegrityTest, AFileFiveThousandFoldersDeepExtractsOnASmallStack) {
  std::string deep;
  for (int level = 0; level < 5000; ++level) deep += "d/";
  Zip(dir.path() / "inner.zip", {{"inner.txt", "inner"}});
  Zip(dir.path() / "a.zip",
      {{deep + "file.txt", "deep"}, {deep + "inner.zip", ReadFile(dir.path() / "inner.zip")}});
  const host::CallOutcome outcome = CallOnSmallStack("ExtractArc", {dir / "a.zip", Out()});
  EXPECT_TRUE(outcome.ok) << ErrorOf(outcome);
  EXPECT_EQ(ReadFile(dir.path() / "out" / "inner.txt"), "inner");
  // The deepest folder, reached a part at a time: its path is past the system's limit.
  int folder = open(Out().c_str(), O_RDONLY | O_DIRECTORY);
  for (int level = 0; level < 5000 && folder >= 0; ++level) {
    const int child = openat(folder, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    close(folder);
    folder = child;
  }
  ASSERT_GE(folder, 0);
  const int file = openat(folder, "file.txt", O_RDONLY);
  char content[8] = {};
  EXPECT_EQ(file >= 0 ? read(file, content, sizeof content) : -1, 4);
  EXPECT_EQ(std::string(content), "deep");
  EXPECT_NE(faccessat(folder, "inner.zip", F_OK, 0), 0);  // expanded and gone
  if (file >= 0) close(file);
  close(folder);
}

// Each case also in the tree's scope, where the tree is walked too: from a list of its own,
// not by recursion.
INSTANTIATE_TEST_SUITE_P(Scopes, OwnProcessTest,
                         ::testing::Values(OwnProcessCase{"TreeScope",
                                                          "*AFileThatWasThereIsNeverOpened*",
                                                          {{"DORVANE_NESTED_SCOPE", "tree"}}},
                                           OwnProcessCase{"TreeScopeDeep",
                                                          "*FiveThousandFoldersDeep*",
                                                          {{"DORVANE_NESTED_SCOPE", "tree"}}}),
                         OwnProcessCaseName);

// Four calls extract the same nested zips into one directory at once. Each expands only
// what it wrote itself, and a file another call put in its place since is that call's to
// expand: every call succeeds, and the tree comes out as one call alone leaves it.
TEST_F(ExtractIntegrityTest, FourCallsIntoOneDirectoryAtOnceEachSucceed) {
  std::vector<std::pair<std::string, std::string>> top;
  Tree expected;
  for (int k = 0; k < 200; ++k) {
    const std::string folder = "sub" + std::to_string(k % 3);
    const std::string item = "n" + std::to_string(k) + "/f.txt";
    top.emplace_back(folder + "/m" + std::to_string(k) + ".zip",
                     StoredZip({{item, "archive " + std::to_string(k)}}));
    expected[folder + "/"] = "";
    expected["n" + std::to_string(k) + "/"] = "";
    expected[item] = "archive " + std::to_string(k);
  }
  WriteFile(dir.path() / "a.zip", StoredZip(top));
  constexpr int kCalls = 4;
  for (int round = 0; round < 3; ++round) {
    fs::remove_all(Out());
    const std::vector<std::string> errors = OnHostThreads(kCalls, [&](int) {
      host::HostMemory memory;
      host::Component object(TheLibrary(), memory);
      const host::CallOutcome outcome =
          object.Call(u"ExtractArc", {host::Utf16(dir / "a.zip"), host::Utf16(Out())});
      return outcome.ok ? std::string() : host::Utf8(outcome.error);
    });
    for (int t = 0; t < kCalls; ++t) EXPECT_EQ(errors[t], "") << "round " << round << " call " << t;
    EXPECT_TRUE(OutTree() == expected) << "round " << round;
  }
}

TEST_F(ExtractIntegrityTest, PathsPastTheSystemLimitExtractAndExpand) {
  std::string deep;
  for (int level = 0; level < 25; ++level) deep += std::string(200, 'd') + "/";  // 5,025 bytes
  Zip(dir.path() / "inner.zip", {{"inner.txt", "inner"}});
  Zip(dir.path() / "a.zip",
      {{deep + "file.txt", "deep"}, {deep + "inner.zip", ReadFile(dir.path() / "inner.zip")}});
  const auto outcome = Call("ExtractArc", {dir / "a.zip", Out()});
  EXPECT_TRUE(outcome.ok) << ErrorOf(outcome);
  const Tree tree = OutTree();
  EXPECT_EQ(tree.at("inner.txt"), "inner");
  EXPECT_EQ(tree.count(deep + "file.txt"), 1u);
  EXPECT_EQ(tree.count(deep + "inner.zip"), 0u);
  // The file's content, reached one directory at a time (its path is too long to open).
  int at = open((dir.path() / "out").c_str(), O_RDONLY | O_DIRECTORY);
  for (int level = 0; level < 25 && at >= 0; ++level) {
    const int next = openat(at, std::string(200, 'd').c_str(), O_RDONLY | O_DIRECTORY);
    close(at);
    at = next;
  }
  const int file = at >= 0 ? openat(at, "file.txt", O_RDONLY) : -1;
  char content[8] = {};
  EXPECT_EQ(file >= 0 ? read(file, content, sizeof content) : -1, 4);
  EXPECT_STREQ(content, "deep");
  if (file >= 0) close(file);
  if (at >= 0) close(at);
}

// Under a cap of its address space (a process with a limit of virtual memory) a large zip is
// read through as many further handlers as can be had, the rest given way to: from the least
// memory it is read in on, every call with more reads it whole, and a call with less names
// memory. An address sanitizer reserves far more than any such cap.
#ifdef DORVANE_SANITIZED
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif

/// The process's address space in use, in bytes.
uint64_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

TEST_F(ExtractIntegrityTest, MoreMemoryNeverReadsLessOfAZip) {
  if (kUnderSanitizer) GTEST_SKIP() << "a sanitizer's shadow memory exceeds any cap";
  // Items of some hundred bytes, so that the threads share them a directory piece each.
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < 60000; ++i) {
    entries.emplace_back(SpreadItemName("w", i, 100),
                         std::string(300, static_cast<char>('a' + i % 26)));
  }
  WriteFile(dir.path() / "a.zip", StoredZip(entries));
  constexpr uint64_t kMiB = 1 << 20;
  std::vector<std::pair<uint64_t, int>> results;  // by the memory given beyond what is in use
  int complete_after_first = 0;
  for (uint64_t extra = 8 * kMiB; extra <= 320 * kMiB && complete_after_first < 6;
       extra += 8 * kMiB) {
    fs::remove_all(Out());
    const int status = InChild([&] {
      const uint64_t cap = AddressSpaceInUse() + extra;
      const rlimit limit{static_cast<rlim_t>(cap), static_cast<rlim_t>(cap)};
      if (setrlimit(RLIMIT_AS, &limit) != 0) return 3;
      const host::CallOutcome outcome = Call("ExtractArc", {dir / "a.zip", Out()});
      if (outcome.ok) return 0;
      const std::string error = ErrorOf(outcome);
      std::fprintf(stderr, "%s\n", error.c_str());
      return error.find("memory") != std::string::npos ? 1 : 2;
    });
    results.emplace_back(extra / kMiB, status);
    if (status == 0 || complete_after_first > 0) ++complete_after_first;
  }
  std::string shown;
  for (const auto& [mib, status] : results)
    shown += std::to_string(mib) + ":" + std::to_string(status) + " ";
  ASSERT_GT(complete_after_first, 0) << shown;
  bool complete = false;
  for (const auto& [mib, status] : results) {
    complete = complete || status == 0;
    EXPECT_EQ(status, complete ? 0 : 1) << mib << " MiB beyond what is in use: " << shown;
  }
}

}  // namespace
}  // namespace dorvane::testing
