#include "archive/pass_scheduler.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

namespace dorvane {
namespace {

class Pass {
 public:
  explicit Pass(std::vector<PassJob>& jobs) : jobs_(jobs), errors_(jobs.size()) {}

  void Run(size_t thread_count, ThreadBudget& budget) {
    std::vector<WorkerTask> workers;
    // As many as the budget grants now; with none the calling thread takes every job.
    for (size_t i = 1; i < thread_count; ++i) {
      WorkerTask worker = budget.TryStart([this] { Work(); });
      if (!worker.joinable()) break;
      workers.push_back(std::move(worker));
    }
    for (size_t i = 0; i < jobs_.size(); ++i) {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!jobs_[i].places || workers.empty() || !PlaceClaims().ClaimApart(*jobs_[i].places)) {
        // Alone, on this thread, once all before it have ended.
        changed_.wait(lock, [this] { return active_ == 0; });
        lock.unlock();
        RunJob(i);
        continue;
      }
      changed_.wait(lock, [this, i] { return claims_.ClaimApart(*jobs_[i].places); });
      ++active_;
      ready_.push_back(i);
      changed_.notify_all();
    }
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return active_ == 0; });
      done_ = true;
    }
    changed_.notify_all();
    for (WorkerTask& worker : workers) worker.Join();
    // The first failure in the pass's order ends the call, as it would one job at a time.
    for (const std::exception_ptr& error : errors_) {
      if (error) std::rethrow_exception(error);
    }
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return done_ || !ready_.empty(); });
      if (ready_.empty()) return;
      const size_t i = ready_.front();
      ready_.pop_front();
      lock.unlock();
      RunJob(i);
      lock.lock();
      claims_.Release(*jobs_[i].places);
      --active_;
      changed_.notify_all();
    }
  }

  void RunJob(size_t i) {
    try {
      jobs_[i].run();
    } catch (...) {
      errors_[i] = std::current_exception();
    }
  }

  std::vector<PassJob>& jobs_;
  std::vector<std::exception_ptr> errors_;
  std::mutex mutex_;
  std::condition_variable changed_;
  PlaceClaims claims_;  // of the jobs being run
  std::deque<size_t> ready_;
  size_t active_ = 0;  // claimed and not yet ended
  bool done_ = false;
};

}  // namespace

void RunPass(std::vector<PassJob>& jobs, size_t thread_count, ThreadBudget& budget) {
  Pass(jobs).Run(thread_count, budget);
}

}  // namespace dorvane
