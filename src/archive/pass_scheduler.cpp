#include "archive/pass_scheduler.h"

#include <algorithm>
#include <utility>

namespace dorvane {
namespace {

// Jobs given and not yet ended, per worker, while there is room (HasRoom).
constexpr size_t kUnfinishedPerWorker = 4;

}  // namespace

PassScheduler::PassScheduler(size_t threads, size_t first_workers, ThreadBudget& budget)
    : budget_(budget), threads_(std::max<size_t>(threads, 1)) {
  std::lock_guard<std::mutex> lock(mutex_);
  while (workers_.size() < std::min(first_workers, threads_ - 1)) {
    WorkerTask worker = budget_.TryStart([this] { Work(); });
    if (!worker.joinable()) break;  // fewer workers: the others take more
    workers_.push_back(std::move(worker));
    ++idle_workers_;
  }
}

PassScheduler::~PassScheduler() {
  Stop();
}

size_t PassScheduler::workers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return workers_.size();
}

void PassScheduler::Add(PassJob job) {
  std::unique_lock<std::mutex> lock(mutex_);
  Queued queued{errors_.size(), std::move(job.run), std::nullopt};
  errors_.emplace_back();
  if (!job.places || !PlaceClaims().ClaimApart(*job.places)) {
    // Alone, on this thread, once all before it have ended.
    while (unfinished_ > 0) {
      if (!RunQueued(lock)) changed_.wait(lock);
    }
    ++unfinished_;
    RunJob(queued, lock);
    return;
  }
  while (!running_.ClaimApart(*job.places)) {
    if (!RunQueued(lock)) changed_.wait(lock);
  }
  queued.release = std::move(job.places);
  Enqueue(std::move(queued), lock);
}

void PassScheduler::Hold(PlaceClaims places) {
  std::lock_guard<std::mutex> lock(mutex_);
  held_ = std::move(places);
}

bool PassScheduler::Taking() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !leave_rest_ && !workers_.empty();
}

bool PassScheduler::TryTake(PassJob job) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (leave_rest_ || workers_.empty()) return false;
  if (!job.places) {
    // Any job after it might meet it: all of them are left after it.
    leave_rest_ = true;
    return false;
  }
  if (!held_.ClaimApart(*job.places)) {
    // Left: a job after it that meets it must come after it too.
    held_.Claim(*job.places);
    return false;
  }
  Queued queued{errors_.size(), std::move(job.run), std::nullopt};
  errors_.emplace_back();
  Enqueue(std::move(queued), lock);
  return true;
}

bool PassScheduler::HasRoom() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Roomy();
}

bool PassScheduler::Roomy() const {
  return unfinished_ < kUnfinishedPerWorker * std::max<size_t>(workers_.size(), 1);
}

void PassScheduler::WaitForRoom() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!Roomy()) {
    if (!RunQueued(lock)) changed_.wait(lock);
  }
}

void PassScheduler::LeaveRest() {
  std::lock_guard<std::mutex> lock(mutex_);
  leave_rest_ = true;
}

void PassScheduler::Fail(std::exception_ptr error) {
  std::lock_guard<std::mutex> lock(mutex_);
  errors_.push_back(std::move(error));
  leave_rest_ = true;
}

void PassScheduler::Finish() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    while (unfinished_ > 0) {
      Grow(lock);
      if (!RunQueued(lock)) changed_.wait(lock);
    }
  }
  Stop();
  // The first failure in the jobs' order ends the call, as it would one job at a time.
  for (const std::exception_ptr& error : errors_) {
    if (error) std::rethrow_exception(error);
  }
}

void PassScheduler::Enqueue(Queued job, std::unique_lock<std::mutex>& lock) {
  ++unfinished_;
  queued_.push_back(std::move(job));
  Grow(lock);
  changed_.notify_all();
}

void PassScheduler::Grow(std::unique_lock<std::mutex>& /*lock*/) {
  // The budget is asked again whenever work waits: workers other calls have given back since
  // are taken up.
  while (!stopping_ && queued_.size() > idle_workers_ && workers_.size() + 1 < threads_) {
    WorkerTask worker = budget_.TryStart([this] { Work(); });
    if (!worker.joinable()) return;
    workers_.push_back(std::move(worker));
    ++idle_workers_;
  }
}

void PassScheduler::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
    if (queued_.empty()) return;
    --idle_workers_;
    RunQueued(lock);
    ++idle_workers_;
  }
}

bool PassScheduler::RunQueued(std::unique_lock<std::mutex>& lock) {
  if (queued_.empty()) return false;
  Queued job = std::move(queued_.front());
  queued_.pop_front();
  RunJob(job, lock);
  return true;
}

void PassScheduler::RunJob(Queued& job, std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  std::exception_ptr error;
  try {
    job.run();
  } catch (...) {
    error = std::current_exception();
  }
  job.run = nullptr;  // what the job holds goes before its end is told
  lock.lock();
  errors_[job.index] = std::move(error);
  if (job.release) running_.Release(*job.release);
  --unfinished_;
  changed_.notify_all();
}

void PassScheduler::Stop() {
  std::vector<WorkerTask> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // Not started: left where they are (the run is ending).
    unfinished_ -= queued_.size();
    queued_.clear();
    workers = std::move(workers_);
  }
  changed_.notify_all();
  // Waited for as they go; a worker's loop raises nothing.
  workers.clear();
}

void RunPass(std::vector<PassJob>& jobs, size_t thread_count, ThreadBudget& budget) {
  PassScheduler pass(thread_count, thread_count, budget);
  for (PassJob& job : jobs) pass.Add(std::move(job));
  pass.Finish();
}

}  // namespace dorvane
