#include "work/thread_budget.h"

#include <atomic>
#include <system_error>
#include <utility>

#include "platform/process_threads.h"
#include "work/threads_setting.h"

namespace dorvane {

struct WorkerTask::Ending {
  std::mutex mutex;
  std::condition_variable changed;
  bool ended = false;
  std::exception_ptr error;

  void End(std::exception_ptr with) {
    std::lock_guard lock(mutex);
    error = std::move(with);
    ended = true;
    changed.notify_all();
  }
};

WorkerTask& WorkerTask::operator=(WorkerTask&& other) noexcept {
  if (this != &other) {
    Wait();
    ended_ = std::move(other.ended_);
  }
  return *this;
}

WorkerTask::~WorkerTask() {
  Wait();
}

std::exception_ptr WorkerTask::Wait() {
  if (!ended_) return nullptr;
  std::unique_lock lock(ended_->mutex);
  ended_->changed.wait(lock, [this] { return ended_->ended; });
  std::exception_ptr error = ended_->error;
  lock.unlock();
  ended_.reset();
  return error;
}

void WorkerTask::Join() {
  if (std::exception_ptr error = Wait()) std::rethrow_exception(error);
}

namespace {

// The process's budget, for the fork handlers; set once it is made.
std::atomic<ThreadBudget*> g_process_budget{nullptr};

}  // namespace

ThreadBudget& ThreadBudget::Process() {
  // Never destroyed: at the end of the process other threads may still be using it, and on
  // Windows its workers have ended without a word by then.
  static ThreadBudget* const budget = [] {
    auto* made = new ThreadBudget(ConfiguredThreads());
    g_process_budget.store(made);
    HandleForks(&LockForFork, &UnlockAfterFork, &ForgetAfterFork);
    return made;
  }();
  return *budget;
}

ThreadBudget::ThreadBudget(unsigned threads) : worker_limit_(threads > 1 ? threads - 1 : 0) {}

ThreadBudget::~ThreadBudget() {
  Stop();
}

WorkerTask ThreadBudget::TryStart(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (stopped_ || busy_ >= worker_limit_) return {};
  Worker* worker = nullptr;
  if (!idle_.empty()) {
    worker = idle_.back();
    idle_.pop_back();
  } else {
    auto made = std::make_unique<Worker>();
    try {
      made->thread = std::thread([this, serving = made.get()] { Serve(*serving); });
    } catch (const std::system_error&) {
      return {};  // the system has no thread to give: the caller works alone
    }
    if (workers_.empty()) KeepLibraryLoaded();
    worker = made.get();
    workers_.push_back(std::move(made));
  }
  auto ended = std::make_shared<WorkerTask::Ending>();
  worker->job = {std::move(task), ended};
  ++busy_;
  worker->wake.notify_one();
  return WorkerTask(std::move(ended));
}

void ThreadBudget::Serve(Worker& worker) {
  std::unique_lock lock(mutex_);
  for (;;) {
    worker.wake.wait(lock, [&] { return worker.job.work || stopped_; });
    if (!worker.job.work) return;
    Job job = std::exchange(worker.job, {});
    lock.unlock();
    std::exception_ptr error;
    try {
      job.work();
    } catch (...) {
      error = std::current_exception();
    }
    job.work = nullptr;  // what the task holds goes before its end is told
    lock.lock();
    // Back in the budget before the owner hears of the end, so that the owner's next
    // TryStart can have this worker again.
    --busy_;
    idle_.push_back(&worker);
    lock.unlock();
    job.ended->End(std::move(error));
    job.ended.reset();
    lock.lock();
  }
}

void ThreadBudget::Stop() {
  std::vector<std::unique_ptr<Worker>> workers;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    workers = std::move(workers_);
    idle_.clear();
    for (const auto& worker : workers) worker->wake.notify_one();
  }
  for (auto& worker : workers) {
    if (worker->thread.get_id() == std::this_thread::get_id()) {
      worker.release()->thread.detach();  // stopped by its own task: it ends after it
    } else {
      worker->thread.join();
    }
  }
}

void ThreadBudget::Abandon() {
  stopped_ = true;
  // Their threads are gone: waiting for them, or freeing what they wait on, would never end.
  new std::vector<std::unique_ptr<Worker>>(std::move(workers_));
  idle_.clear();
}

void ThreadBudget::LockForFork() {
  if (ThreadBudget* budget = g_process_budget.load()) budget->mutex_.lock();
}

void ThreadBudget::UnlockAfterFork() {
  if (ThreadBudget* budget = g_process_budget.load()) budget->mutex_.unlock();
}

void ThreadBudget::ForgetAfterFork() {
  ThreadBudget* budget = g_process_budget.load();
  if (budget == nullptr) return;
  // Only the forking thread lives on in the child: the workers' records describe threads
  // that are not there and waits that never end, so they are left as they are, never freed,
  // and the child's work stays on its calling threads.
  budget->Abandon();
  budget->mutex_.unlock();
}

void StopProcessWorkers() {
  ThreadBudget* budget = g_process_budget.load();
  if (budget == nullptr) return;
  if (UnloadWaitsForThreads()) {
    budget->Stop();
  } else {
    budget->Abandon();
  }
}

}  // namespace dorvane
