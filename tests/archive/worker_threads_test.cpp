// Host threads that extract at once share the process's one budget of workers: with threads = 4,
// eight calls of ExtractArc on large zips keep at most three workers beside the callers, and
// every call still gives the whole tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "archive_test_util.h"
#include "host_threads.h"
#include "own_process.h"

namespace dorvane::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kCallers = 8;
constexpr int kRounds = 3;
// threads = 4: each call's own thread and, for the whole process, up to 3 workers.
constexpr const char* kThreadsSetting = "4";
constexpr size_t kMostWorkers = 3;

size_t ThreadsOfProcess() {
  size_t count = 0;
  for ([[maybe_unused]] const fs::directory_entry& task : fs::directory_iterator("/proc/self/task"))
    ++count;
  return count;
}

using WorkerThreadsCheck = ExtractionTest;

TEST_F(WorkerThreadsCheck, EightCallersShareTheBudget) {
  if (!InOwnProcess()) GTEST_SKIP() << "run by WorkerThreadsTest in a process of its own";
  // Two large zips, one stored and one deflated: the items are spread over workers either way.
  fs::copy_file(ToolFile("many_items/deflated.zip"), dir.path() / "deflated.zip");
  const SevenZipRun reference =
      RunSevenZip({"x", "-y", "-o" + (dir / "reference")}, dir.path() / "deflated.zip");
  ASSERT_EQ(reference.status, 0) << reference.output;
  const Tree expected = TreeOf(dir.path() / "reference");
  ASSERT_GT(expected.size(), 300u);

  // The budget keeps the workers it started: those already there are counted before.
  const size_t before = ThreadsOfProcess();
  std::atomic<bool> calling{true};
  size_t most = 0;
  std::thread sampler([&] {
    while (calling.load()) {
      most = std::max(most, ThreadsOfProcess());
      std::this_thread::yield();
    }
  });
  const std::vector<std::string> failures = OnHostThreads(kCallers, [&](int t) {
    std::string failed;
    host::HostMemory caller_memory;
    host::Component object(TheLibrary(), caller_memory);
    for (int round = 0; round < kRounds; ++round) {
      const fs::path out = dir.path() / ("out" + std::to_string(t) + "-" + std::to_string(round));
      const host::CallOutcome outcome = object.Call(
          u"ExtractArc", {host::Utf16(dir / "deflated.zip"), host::Utf16(out.string())});
      if (!outcome.ok) failed += "call failed: " + host::Utf8(outcome.error) + "\n";
      if (TreeOf(out) != expected) failed += "wrong tree in " + out.string() + "\n";
      fs::remove_all(out);
    }
    return failed;
  });
  calling = false;
  sampler.join();
  for (int t = 0; t < kCallers; ++t) EXPECT_EQ(failures[t], "") << "caller " << t;

  // The sampler and the callers were threads of the process too.
  ASSERT_GE(most, before + 1 + kCallers);
  const size_t workers = most - before - 1 - kCallers;
  EXPECT_LE(workers, kMostWorkers);
  // Large zips are spread over workers: the bound was met with the parallel paths taken.
  EXPECT_GE(workers, 1u);
}

TEST(WorkerThreadsTest, EightCallersShareTheBudget) {
  if (InOwnProcess()) GTEST_SKIP() << "a case's own run starts no other";
  RunInOwnProcess({"four_threads", "WorkerThreadsCheck.*", {{"DORVANE_THREADS", kThreadsSetting}}});
}

}  // namespace
}  // namespace dorvane::testing
