// Small files written a batch at a time on workers keep their temporaries open until placed:
// with a low limit of open files and threads = 8, a zip of many 7z archives of small files
// (extracted a few at once) comes out whole, and so do such 7z archives extracted by eight
// host threads at once.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive_test_util.h"
#include "host_threads.h"
#include "own_process.h"

namespace dorvane::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kArchives = 12;
constexpr int kFolders = 3;
constexpr int kFilesPerFolder = 100;
constexpr int kCallers = 8;
// Far below what the batches of one call would hold open at once.
constexpr rlim_t kOpenFiles = 96;

using OpenFilesCheck = ExtractionTest;

TEST_F(OpenFilesCheck, ManyArchivesOfSmallFilesUnderALowLimit) {
  if (!InOwnProcess()) GTEST_SKIP() << "run by OpenFilesTest in a process of its own";
  // Archive k holds n<k>/d<j>/f<i>.txt; the zip holds the archives.
  for (int k = 0; k < kArchives; ++k) {
    for (int j = 0; j < kFolders; ++j) {
      for (int i = 0; i < kFilesPerFolder; ++i) {
        const std::string name =
            "n" + std::to_string(k) + "/d" + std::to_string(j) + "/f" + std::to_string(i) + ".txt";
        WriteFile(dir.path() / "tree" / name, name + std::string(static_cast<size_t>(i), 'x'));
      }
    }
    Sh("cd tree && 7z a -bd ../inner/n" + std::to_string(k) + ".7z n" + std::to_string(k) +
       " >/dev/null");
  }
  Sh("cd inner && 7z a -bd -tzip -mx0 ../a.zip . >/dev/null");
  const Tree expected = TreeOf(dir.path() / "tree");

  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  limit.rlim_cur = kOpenFiles;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);

  EXPECT_EQ(ErrorOf(Call("ExtractArc", {dir / "a.zip", Out()})), "(success)");
  EXPECT_TRUE(OutTree() == expected);

  const std::vector<std::string> failures = OnHostThreads(kCallers, [&](int t) {
    std::string failed;
    host::HostMemory caller_memory;
    host::Component object(TheLibrary(), caller_memory);
    const std::string name = "n" + std::to_string(t);
    const fs::path out = dir.path() / ("out" + std::to_string(t));
    const host::CallOutcome outcome = object.Call(
        u"ExtractArc", {host::Utf16(dir / ("inner/" + name + ".7z")), host::Utf16(out.string())});
    if (!outcome.ok) failed += "call failed: " + host::Utf8(outcome.error) + "\n";
    Tree of_archive;  // its own part of the tree
    for (const auto& [path, content] : expected) {
      if (path.rfind(name + "/", 0) == 0) of_archive[path] = content;
    }
    if (TreeOf(out) != of_archive) failed += "wrong tree in " + out.string() + "\n";
    return failed;
  });
  for (int t = 0; t < kCallers; ++t) EXPECT_EQ(failures[t], "") << "caller " << t;
}

TEST(OpenFilesTest, ManyArchivesOfSmallFilesUnderALowLimit) {
  if (InOwnProcess()) GTEST_SKIP() << "a case's own run starts no other";
  RunInOwnProcess({"eight_threads", "OpenFilesCheck.*", {{"DORVANE_THREADS", "8"}}});
}

}  // namespace
}  // namespace dorvane::testing
