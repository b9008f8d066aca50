#include "work/ordered_lane.h"

#include <utility>

namespace dorvane {

OrderedLane::OrderedLane(size_t max_weight, ThreadBudget& budget) : max_weight_(max_weight) {
  worker_ = budget.TryStart([this] { Serve(); });
}

OrderedLane::~OrderedLane() {
  Close();
}

bool OrderedLane::RunHere(std::function<void()>& task) {
  try {
    task();
    return true;
  } catch (...) {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = std::current_exception();
    return false;
  }
}

void OrderedLane::Submit(std::function<void()> task, size_t weight) {
  std::unique_lock lock(mutex_);
  if (error_) return;
  if (!background()) {
    lock.unlock();
    RunHere(task);
    return;
  }
  changed_.wait(lock, [&] {
    return error_ || queued_weight_ == 0 || queued_weight_ + weight <= max_weight_;
  });
  if (error_) return;
  queued_weight_ += weight;
  queue_.push_back({std::move(task), weight});
  changed_.notify_all();
}

bool OrderedLane::failed() const {
  std::lock_guard lock(mutex_);
  return error_ != nullptr;
}

void OrderedLane::Serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return closing_ || !queue_.empty(); });
    if (queue_.empty()) return;
    // Everything queued is taken at once: one lock for many small tasks.
    std::deque<Queued> taken = std::exchange(queue_, {});
    running_ = true;
    lock.unlock();
    size_t done_weight = 0;
    bool failed = false;
    for (Queued& next : taken) {
      done_weight += next.weight;
      if (!failed) failed = !RunHere(next.task);
      next.task = nullptr;  // what the task holds goes before the owner hears it ended
    }
    lock.lock();
    running_ = false;
    queued_weight_ -= done_weight;
    if (error_) {
      // The tasks after a failure are not done.
      queue_.clear();
      queued_weight_ = 0;
    }
    changed_.notify_all();
  }
}

void OrderedLane::Wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queue_.empty() && !running_; });
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void OrderedLane::Close() {
  if (worker_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
      changed_.notify_all();
    }
    worker_ = WorkerTask();  // waits for the last task and the worker's return
  }
}

}  // namespace dorvane
