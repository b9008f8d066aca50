// The archives of a pass side by side: whatever the threads do, what meets keeps its order,
// what cannot be known runs alone, and the first error in the pass's order is the one raised.
// Jobs taken while something else is written are taken only apart from it and from every job
// before them; room is a few unfinished jobs per worker.
#include "archive/pass_scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace dorvane {
namespace {

// Each char becomes one unit of the key, with no decoding, so the texts given here must stay
// ASCII.
std::vector<NativeString> Keys(const std::vector<std::string>& texts) {
  std::vector<NativeString> keys;
  for (const std::string& text : texts) keys.emplace_back(text.begin(), text.end());
  return keys;
}

// No value stays no value: it marks a job whose places cannot be known, which is not the same as a
// job with an empty list of places.
std::optional<std::vector<NativeString>> KeysOf(
    const std::optional<std::vector<std::string>>& texts) {
  if (!texts) return std::nullopt;
  return Keys(*texts);
}

/// A gate jobs wait at until it opens.
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    // Notified with the lock still held: a thread in Pass cannot return, and let the gate go out
    // of scope, before notify_all is done.
    changed_.notify_all();
  }
  void Pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition also covers a gate opened before the wait began and a wakeup without cause. A
    // gate never closes again, so later calls pass at once.
    changed_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

TEST(RunPassTest, WhatMeetsKeepsItsOrderAndTheFirstErrorInOrderIsRaised) {
  struct Plan {
    std::optional<std::vector<std::string>> places;
    bool fails;
  };
  // Job 0 needs "d" as a folder for "d/x" and job 2 writes a file "d", so 2 must wait for 0, while
  // job 1 meets neither. Jobs 4 and 5 both fail, and either may end first, yet the error expected
  // is that of job 4.
  const std::vector<Plan> plans = {
      {std::vector<std::string>{"a", "d/x"}, false},
      {std::vector<std::string>{"b"}, false},
      {std::vector<std::string>{"d"}, false},  // meets the first: a file where it needs a folder
      {std::nullopt, false},                   // alone
      {std::vector<std::string>{"c"}, true},
      {std::vector<std::string>{"e"}, true},
  };
  for (const unsigned threads : {1u, 2u, 8u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    ThreadBudget budget(threads);
    std::mutex mutex;
    std::vector<std::string> events;
    const auto log = [&](const std::string& event) {
      std::lock_guard<std::mutex> lock(mutex);
      events.push_back(event);
    };
    std::vector<PassJob> jobs;
    for (size_t i = 0; i < plans.size(); ++i) {
      // The index is captured by value because the jobs run after this loop has ended; the plans
      // and the log outlive RunPass and are taken by reference.
      jobs.push_back({KeysOf(plans[i].places), [&, i] {
                        log("start " + std::to_string(i));
                        // The pause keeps a job open long enough for one started too early to show
                        // up in the log before this one's end.
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                        log("end " + std::to_string(i));
                        // Thrown only after the end is logged, so a failing job leaves two events
                        // like any other.
                        if (plans[i].fails) throw std::runtime_error("job " + std::to_string(i));
                      }});
    }
    try {
      RunPass(jobs, threads, budget);
      ADD_FAILURE() << "no error raised";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "job 4");
    }
    const auto at = [&](const std::string& event) {
      const auto found = std::find(events.begin(), events.end(), event);
      EXPECT_NE(found, events.end()) << event;
      return found - events.begin();
    };
    EXPECT_EQ(events.size(), 2 * plans.size());  // every job ran, the failing ones too
    EXPECT_LT(at("end 0"), at("start 2"));
    // A job of unknown places starts after every earlier job has ended, and the later ones start
    // only after its own end.
    for (const char* before : {"end 0", "end 1", "end 2"}) EXPECT_LT(at(before), at("start 3"));
    for (const char* after : {"start 4", "start 5"}) EXPECT_LT(at("end 3"), at(after));
  }
}

TEST(PassSchedulerTest, TakesOnlyWhatMeetsNothingHeldOrGivenBefore) {
  struct Case {
    const char* what;
    std::optional<std::vector<std::string>> places;
    bool taken;
  };
  // The order of the cases matters, since all go to one scheduler. "n1/a" is refused although
  // nothing taken uses it: the refused job that named it with "top.txt/x" still counts as coming
  // before. Once the unknown job is refused, even the fresh "n4/f" must be.
  const std::vector<Case> cases = {
      {"apart", std::vector<std::string>{"n0/f", "n0/g"}, true},
      {"meets a held file", std::vector<std::string>{"top.txt"}, false},
      {"needs a held file as its folder", std::vector<std::string>{"n1/a", "top.txt/x"}, false},
      {"shares a folder only", std::vector<std::string>{"n0/h"}, true},
      {"meets one taken", std::vector<std::string>{"n0/f"}, false},
      {"meets one left", std::vector<std::string>{"n1/a"}, false},
      {"meets itself", std::vector<std::string>{"n2", "n2"}, false},
      {"apart again", std::vector<std::string>{"n3/f"}, true},
      {"unknown", std::nullopt, false},
      {"after one unknown", std::vector<std::string>{"n4/f"}, false},
  };
  for (const unsigned threads : {2u, 8u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    ThreadBudget budget(threads);
    // Declared before the scheduler so that the counters outlive it and the jobs that write to
    // them.
    std::vector<std::atomic<int>> runs(cases.size());
    PassScheduler scheduler(threads, threads, budget);
    PlaceClaims held;
    // Holding "top/a" as well makes "top" a folder in use.
    ASSERT_TRUE(held.ClaimApart(Keys({"top.txt", "top/a"})));
    scheduler.Hold(std::move(held));
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].what);
      EXPECT_EQ(scheduler.TryTake({KeysOf(cases[i].places), [&runs, i] { ++runs[i]; }}),
                cases[i].taken);
    }
    EXPECT_FALSE(scheduler.Taking());
    // The counts are settled only once Finish has returned.
    scheduler.Finish();
    for (size_t i = 0; i < cases.size(); ++i) {
      EXPECT_EQ(runs[i].load(), cases[i].taken ? 1 : 0) << cases[i].what;
    }
  }
}

TEST(PassSchedulerTest, WithoutWorkersNothingIsTaken) {
  ThreadBudget budget(1);
  PassScheduler scheduler(1, 1, budget);
  EXPECT_FALSE(scheduler.Taking());
  bool ran = false;
  EXPECT_FALSE(scheduler.TryTake({Keys({"a"}), [&ran] { ran = true; }}));
  scheduler.Finish();
  EXPECT_FALSE(ran);
}

TEST(PassSchedulerTest, RoomIsAFewJobsPerWorkerAndTheWaitingThreadRunsQueuedOnes) {
  // One worker, held by the first job: the others wait in the queue until room runs out.
  ThreadBudget budget(2);
  PassScheduler scheduler(2, 1, budget);
  // The checks on thread ids below rely on this: a second worker could run queued jobs while the
  // first is held.
  ASSERT_EQ(scheduler.workers(), 1u);
  Gate started;
  Gate gate;
  std::atomic<bool> first_ended{false};
  ASSERT_TRUE(scheduler.TryTake({Keys({"first"}), [&] {
                                   started.Open();
                                   gate.Pass();
                                   first_ended = true;
                                 }}));
  // Without this wait the first job might still be queued when this thread starts to take jobs,
  // and it would then block at a gate that only it can open.
  started.Pass();
  std::mutex mutex;
  std::vector<std::thread::id> ran_on;
  size_t queued = 0;
  // Each job gets a place of its own ("q0", "q1"), so only lack of room ends the loop. The limit
  // of 64 turns endless room into a failed check instead of an endless loop.
  for (; scheduler.HasRoom() && queued < 64; ++queued) {
    ASSERT_TRUE(scheduler.TryTake({Keys({"q" + std::to_string(queued)}), [&] {
                                     std::lock_guard<std::mutex> lock(mutex);
                                     ran_on.push_back(std::this_thread::get_id());
                                   }}));
  }
  EXPECT_FALSE(scheduler.HasRoom()) << queued << " queued";
  EXPECT_GE(queued, 1u);
  // This thread takes queued jobs until there is room again; the first still holds the worker.
  scheduler.WaitForRoom();
  EXPECT_TRUE(scheduler.HasRoom());
  EXPECT_FALSE(first_ended.load());
  {
    // The lock must be released before Finish, as jobs still queued take the same mutex.
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_FALSE(ran_on.empty());
    for (const std::thread::id& id : ran_on) EXPECT_EQ(id, std::this_thread::get_id());
  }
  // Opened before Finish, which waits for the first job to end.
  gate.Open();
  scheduler.Finish();
  EXPECT_TRUE(first_ended.load());
  EXPECT_EQ(ran_on.size(), queued);
}

TEST(PassSchedulerTest, AFailureBeforeAJobIsGivenIsRaisedInItsPlace) {
  ThreadBudget budget(4);
  PassScheduler scheduler(4, 4, budget);
  bool later_ran = false;
  ASSERT_TRUE(scheduler.TryTake({Keys({"a"}), [] {}}));
  ASSERT_TRUE(scheduler.TryTake({Keys({"b"}), [] { throw std::runtime_error("job b"); }}));
  // Recorded after "a" and "b" were given, so it ranks behind them: the error of "b" wins even if
  // that job throws later than this call.
  scheduler.Fail(std::make_exception_ptr(std::runtime_error("opening c")));
  EXPECT_FALSE(scheduler.Taking());
  EXPECT_FALSE(scheduler.TryTake({Keys({"d"}), [&later_ran] { later_ran = true; }}));
  try {
    scheduler.Finish();
    ADD_FAILURE() << "no error raised";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "job b");
  }
  EXPECT_FALSE(later_ran);
}

TEST(PassSchedulerTest, EndedWithoutFinishTheJobsNotStartedAreLeft) {
  ThreadBudget budget(2);
  // The flag and the gate live outside the block because jobs use them until the scheduler is
  // gone.
  std::atomic<bool> second_ran{false};
  Gate gate;
  {
    PassScheduler scheduler(2, 1, budget);
    ASSERT_TRUE(scheduler.TryTake({Keys({"a"}), [&gate] { gate.Pass(); }}));
    // The first job holds the only worker until the second is dropped: what the second holds
    // opens the gate as it goes.
    const auto opens_gate = std::shared_ptr<Gate>(&gate, [](Gate* g) { g->Open(); });
    // The local pointer is destroyed before the scheduler, being declared after it, so the queued
    // job is then the last owner. Dropping that job opens the gate, which lets the worker end.
    ASSERT_TRUE(scheduler.TryTake({Keys({"b"}), [&second_ran, opens_gate] { second_ran = true; }}));
  }
  EXPECT_FALSE(second_ran.load());
}

}  // namespace
}  // namespace dorvane
