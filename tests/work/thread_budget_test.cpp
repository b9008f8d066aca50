// The thread budget, the ordered runner and the ordered lane, as a thread pool is tested: on
// budgets of their own, with parts that wait for each other where the test needs threads at
// once (a wait that would never end fails after kPatience instead).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sched.h>
#endif

#include "platform/process_threads.h"
#include "work/ordered_lane.h"
#include "work/run_in_order.h"
#include "work/thread_budget.h"

namespace dorvane {
namespace {

constexpr auto kPatience = std::chrono::seconds(20);

/// Threads meeting: each Arrive waits until `count` have arrived; false when they did not
/// within kPatience.
class Meeting {
 public:
  explicit Meeting(size_t count) : count_(count) {}
  bool Arrive() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    return changed_.wait_for(lock, kPatience, [this] { return arrived_ >= count_; });
  }

 private:
  const size_t count_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t arrived_ = 0;
};

/// A gate that tasks wait at until it opens.
class Gate {
 public:
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool Pass() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

/// The most of its parts that were running at once on threads other than the callers'.
class BusyWorkers {
 public:
  void Enter(bool on_caller) {
    if (on_caller) return;
    const int now = ++busy_;
    for (int seen = most_.load(); now > seen && !most_.compare_exchange_weak(seen, now);) {
    }
  }
  void Leave(bool on_caller) {
    if (!on_caller) --busy_;
  }
  int most() const { return most_.load(); }

 private:
  std::atomic<int> busy_{0};
  std::atomic<int> most_{0};
};

thread_local bool t_caller = false;

struct CallerThread {
  CallerThread() { t_caller = true; }
  ~CallerThread() { t_caller = false; }
};

class RunInOrderTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(RunInOrderTest, EveryPartRunsOnceAndTheResultsDoNotDependOnTheThreads) {
  ThreadBudget budget(GetParam());
  constexpr size_t kParts = 500;
  std::vector<std::atomic<int>> runs(kParts);
  std::vector<uint64_t> results(kParts);
  RunInOrder(
      kParts,
      [&](size_t part) {
        ++runs[part];
        uint64_t value = part;
        for (int i = 0; i < 1000; ++i) value = value * 6364136223846793005u + 1442695040888963407u;
        results[part] = value;
      },
      budget);
  std::vector<uint64_t> expected(kParts);
  for (size_t part = 0; part < kParts; ++part) {
    uint64_t value = part;
    for (int i = 0; i < 1000; ++i) value = value * 6364136223846793005u + 1442695040888963407u;
    expected[part] = value;
    EXPECT_EQ(runs[part].load(), 1) << part;
  }
  EXPECT_EQ(results, expected);
}

TEST_P(RunInOrderTest, TheLowestFailingPartIsRaisedAfterEveryPartEnded) {
  ThreadBudget budget(GetParam());
  constexpr size_t kParts = 12;
  std::vector<std::atomic<bool>> ended(kParts);
  Gate later_failure_raised;
  try {
    RunInOrder(
        kParts,
        [&](size_t part) {
          // Parts 7 and 9 fail first in time, part 4 only after part 9.
          if (part == 9) {
            ended[part] = true;
            later_failure_raised.Open();
            throw std::runtime_error("part 9");
          }
          if (part == 4 || part == 7) {
            // On one thread part 9 has not run yet: no waiting there.
            if (part == 4 && GetParam() > 1) {
              EXPECT_TRUE(later_failure_raised.Pass());
            }
            ended[part] = true;
            throw std::runtime_error("part " + std::to_string(part));
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(part % 3));
          ended[part] = true;
        },
        budget);
    FAIL() << "no failure raised";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "part 4");
  }
  for (size_t part = 0; part < kParts; ++part) EXPECT_TRUE(ended[part].load()) << part;
}

TEST_P(RunInOrderTest, ManyCallersTogetherNeverKeepMoreWorkersBusyThanTheBudget) {
  const unsigned threads = GetParam();
  ThreadBudget budget(threads);
  BusyWorkers busy;
  std::atomic<int> parts_run{0};
  std::vector<std::thread> callers;
  for (int caller = 0; caller < 6; ++caller) {
    callers.emplace_back([&] {
      CallerThread mark;
      for (int round = 0; round < 20; ++round) {
        RunInOrder(
            16,
            [&](size_t) {
              busy.Enter(t_caller);
              std::this_thread::sleep_for(std::chrono::microseconds(200));
              ++parts_run;
              busy.Leave(t_caller);
            },
            budget);
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(parts_run.load(), 6 * 20 * 16);
  EXPECT_LE(busy.most(), static_cast<int>(threads) - 1);
}

INSTANTIATE_TEST_SUITE_P(Threads, RunInOrderTest, ::testing::Values(1u, 2u, 8u),
                         [](const auto& info) { return std::to_string(info.param); });

TEST(RunInOrderTest, TheWorkersGrantedRunPartsAtOnce) {
  ThreadBudget budget(4);
  Meeting all_four(4);
  std::atomic<int> met{0};
  RunInOrder(
      4, [&](size_t) { met += all_four.Arrive() ? 1 : 0; }, budget);
  EXPECT_EQ(met.load(), 4);
}

TEST(RunInOrderTest, OneThreadKeepsEveryPartOnTheCaller) {
  ThreadBudget budget(1);
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> elsewhere{0};
  RunInOrder(
      64, [&](size_t) { elsewhere += std::this_thread::get_id() != caller ? 1 : 0; }, budget);
  EXPECT_EQ(elsewhere.load(), 0);
  EXPECT_FALSE(budget.TryStart([] {}).joinable());
}

TEST(RunInOrderTest, NestedRunsEndWhenTheBudgetIsSpent) {
  // Every worker is held by an outer part while the inner runs ask for more.
  ThreadBudget budget(3);
  std::atomic<int> inner_parts{0};
  RunInOrder(
      6,
      [&](size_t) {
        RunInOrder(
            6,
            [&](size_t) {
              RunInOrder(
                  3, [&](size_t) { ++inner_parts; }, budget);
            },
            budget);
      },
      budget);
  EXPECT_EQ(inner_parts.load(), 6 * 6 * 3);
}

TEST(ThreadBudgetTest, AWorkerIsGrantedOnlyWhileOneIsFree) {
  ThreadBudget budget(3);
  Gate release;
  WorkerTask first = budget.TryStart([&] { release.Pass(); });
  WorkerTask second = budget.TryStart([&] { release.Pass(); });
  EXPECT_TRUE(first.joinable());
  EXPECT_TRUE(second.joinable());
  // Both workers are busy: none is granted, and a run goes on alone on its caller.
  EXPECT_FALSE(budget.TryStart([] {}).joinable());
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> elsewhere{0};
  RunInOrder(
      8, [&](size_t) { elsewhere += std::this_thread::get_id() != caller ? 1 : 0; }, budget);
  EXPECT_EQ(elsewhere.load(), 0);
  release.Open();
  first.Join();
  second.Join();
  // Joined, each worker is back in the budget at once.
  WorkerTask again = budget.TryStart([] {});
  EXPECT_TRUE(again.joinable());
  WorkerTask and_again = budget.TryStart([] {});
  EXPECT_TRUE(and_again.joinable());
}

TEST(ThreadBudgetTest, JoinRaisesWhatTheTaskRaised) {
  ThreadBudget budget(2);
  WorkerTask task = budget.TryStart([] { throw std::runtime_error("lost"); });
  ASSERT_TRUE(task.joinable());
  EXPECT_THROW(task.Join(), std::runtime_error);
  EXPECT_FALSE(task.joinable());
}

TEST(ThreadBudgetTest, StopEndsIdleWorkersAndGrantsNoMore) {
  ThreadBudget budget(4);
  RunInOrder(
      16, [](size_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }, budget);
  budget.Stop();  // returns: the idle workers ended
  EXPECT_FALSE(budget.TryStart([] {}).joinable());
  std::atomic<int> parts{0};
  RunInOrder(
      4, [&](size_t) { ++parts; }, budget);
  EXPECT_EQ(parts.load(), 4);
}

#ifndef _WIN32
TEST(ThreadBudgetTest, TheProcessorsAreThoseTheAffinityAllows) {
  // On a thread of its own, whose mask the system reports as the process's.
  std::thread([] {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    EXPECT_LE(UsableProcessors(), static_cast<unsigned>(CPU_COUNT(&all)));
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    EXPECT_EQ(UsableProcessors(), 1u);
  }).join();
}
#endif

class OrderedLaneTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(OrderedLaneTest, TasksRunInTheOrderGiven) {
  ThreadBudget budget(GetParam());
  std::vector<int> done;
  OrderedLane lane(8, budget);
  EXPECT_EQ(lane.background(), GetParam() > 1);
  for (int i = 0; i < 2000; ++i) lane.Submit([&done, i] { done.push_back(i); });
  lane.Wait();
  ASSERT_EQ(done.size(), 2000u);
  EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
  // The lane goes on after a wait.
  lane.Submit([&done] { done.push_back(-1); });
  lane.Wait();
  EXPECT_EQ(done.back(), -1);
}

TEST_P(OrderedLaneTest, AFailureDropsTheLaterTasksAndReachesTheOwner) {
  ThreadBudget budget(GetParam());
  std::vector<int> done;
  OrderedLane lane(4, budget);
  for (int i = 0; i < 100; ++i) {
    lane.Submit([&done, i] {
      if (i == 40) throw std::runtime_error("task 40");
      done.push_back(i);
    });
  }
  try {
    lane.Wait();
    FAIL() << "no failure raised";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "task 40");
  }
  EXPECT_EQ(done.size(), 40u);
  EXPECT_EQ(done.back(), 39);
  EXPECT_FALSE(lane.failed());  // taken by the wait
}

TEST_P(OrderedLaneTest, TheQueuedWeightStaysWithinItsBound) {
  ThreadBudget budget(GetParam());
  constexpr size_t kMaxWeight = 10;
  std::atomic<size_t> queued{0};
  size_t most = 0;
  OrderedLane lane(kMaxWeight, budget);
  for (int i = 0; i < 300; ++i) {
    const size_t weight = 1 + i % 4;
    most = std::max(most, queued += weight);
    lane.Submit(
        [&queued, weight] {
          std::this_thread::sleep_for(std::chrono::microseconds(50));
          queued -= weight;
        },
        weight);
  }
  lane.Wait();
  EXPECT_EQ(queued.load(), 0u);
  // What was queued before this task's submission, plus this task.
  EXPECT_LE(most, kMaxWeight + 4);
}

TEST_P(OrderedLaneTest, CloseWaitsForTheTasksAndDropsTheirFailure) {
  ThreadBudget budget(GetParam());
  std::atomic<int> done{0};
  {
    OrderedLane lane(100, budget);
    for (int i = 0; i < 50; ++i) {
      lane.Submit([&done] {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        ++done;
      });
    }
    lane.Submit([] { throw std::runtime_error("dropped"); });
  }
  EXPECT_EQ(done.load(), 50);
}

INSTANTIATE_TEST_SUITE_P(Threads, OrderedLaneTest, ::testing::Values(1u, 2u, 8u),
                         [](const auto& info) { return std::to_string(info.param); });

TEST(OrderedLaneTest, ALaneAndARunShareOneBudget) {
  // The lane holds one of two workers; the run on the lane takes the other.
  ThreadBudget budget(3);
  OrderedLane lane(1, budget);
  ASSERT_TRUE(lane.background());
  std::atomic<int> met{0};
  lane.Submit([&] {
    Meeting both(2);
    RunInOrder(
        2, [&](size_t) { met += both.Arrive() ? 1 : 0; }, budget);
  });
  lane.Wait();
  EXPECT_EQ(met.load(), 2);
}

}  // namespace
}  // namespace dorvane
