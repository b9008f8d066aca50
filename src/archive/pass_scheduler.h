// The archives of one pass on several threads, with the outcome of extracting them one at a
// time in the pass's order. Jobs are given in that order, all at once or as they come, and
// either run whatever they meet or are taken only when nothing can come between:
// - Add (a pass): a job whose files can meet those of one still running waits for it to end
//   (claim and release per job); one whose files cannot be known, or that can meet itself,
//   waits for every job before it and holds back every one after it.
// - TryTake (jobs taken while something else is still being written, such as the top
//   archive): a job is taken only when its files meet nothing held and no job given before
//   it, taken or not; every other one is left to the caller, and once one whose files cannot
//   be known is left, so is every one after it. HasRoom keeps what the jobs taken hold to a
//   few per worker.
// Failures go one way: every job's exception is kept, and Finish raises the first in the
// jobs' order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "archive/place_claims.h"
#include "work/thread_budget.h"

namespace dorvane {

struct PassJob {
  /// Where its files land (keys as ItemPlaceKey gives them); nothing makes it run alone.
  std::optional<std::vector<NativeString>> places;
  std::function<void()> run;
};

class PassScheduler {
 public:
  /// Jobs run on up to `threads` threads: workers of the budget, as many as it grants when
  /// there is work for them (first_workers of them at once), and the calling thread while it
  /// waits in Add or Finish.
  explicit PassScheduler(size_t threads, size_t first_workers = 0,
                         ThreadBudget& budget = ThreadBudget::Process());
  PassScheduler(const PassScheduler&) = delete;
  PassScheduler& operator=(const PassScheduler&) = delete;
  /// Without Finish: the jobs not yet started are left, and those running are waited for.
  ~PassScheduler();

  /// Workers held now.
  size_t workers() const;

  /// The next job of a pass; the calling thread runs the job itself when it must run alone,
  /// and runs jobs queued for the workers while it waits.
  void Add(PassJob job);

  /// Places that no job taken may meet (TryTake).
  void Hold(PlaceClaims places);
  /// True while TryTake may still take a job: workers are held and no job whose files cannot
  /// be known has been left.
  bool Taking() const;
  /// The next job, taken for a worker when it can be; true when it was. Never waits.
  bool TryTake(PassJob job);
  /// True while the jobs given and not yet ended are fewer than a few per worker: a caller
  /// that holds something for each job (an open archive) gives more only then.
  bool HasRoom() const;
  /// Until there is room, the calling thread runs queued jobs, or waits while there are none.
  void WaitForRoom();
  /// Nothing more is taken: every later job is left, as after one whose files cannot be known.
  void LeaveRest();
  /// The next job failed before it could be given: Finish raises the error in its place, and
  /// nothing after it is taken.
  void Fail(std::exception_ptr error);

  /// Waits until every job given has ended, the calling thread running queued ones beside
  /// the workers (more are asked for: some may be free by now); raises the first error in the
  /// jobs' order.
  void Finish();

 private:
  struct Queued {
    size_t index;
    std::function<void()> run;
    std::optional<std::vector<NativeString>> release;  // claimed until it ends
  };
  /// Adds a worker when queued jobs wait, fewer than threads - 1 are held and the budget
  /// grants one now.
  void Grow(std::unique_lock<std::mutex>& lock);
  void Work();
  /// Runs the job queued first, here; false when none is.
  bool RunQueued(std::unique_lock<std::mutex>& lock);
  void RunJob(Queued& job, std::unique_lock<std::mutex>& lock);
  void Enqueue(Queued job, std::unique_lock<std::mutex>& lock);
  bool Roomy() const;
  void Stop();

  ThreadBudget& budget_;
  size_t threads_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<WorkerTask> workers_;
  size_t idle_workers_ = 0;
  std::deque<Queued> queued_;
  size_t unfinished_ = 0;                   // queued or running
  std::vector<std::exception_ptr> errors_;  // by job
  PlaceClaims running_;                     // of the jobs added and not yet ended
  PlaceClaims held_;  // what no job taken may meet: held places and every job given
  bool leave_rest_ = false;
  bool stopping_ = false;
};

/// Runs the jobs of a pass (Add) on up to thread_count threads, the calling one among them.
/// Once every job has ended, raises the first error in the jobs' order.
void RunPass(std::vector<PassJob>& jobs, size_t thread_count,
             ThreadBudget& budget = ThreadBudget::Process());

}  // namespace dorvane
