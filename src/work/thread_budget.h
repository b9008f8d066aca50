// The worker threads the whole process may keep busy, shared by every call on every thread.
// Workers are taken without waiting: a caller that gets none does the work itself, so no use
// of the budget, nested or not, can wait for a worker that never comes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace dorvane {

/// A task that runs on a worker of a budget, from TryStart; like a thread, it is waited for.
class WorkerTask {
 public:
  WorkerTask() = default;
  WorkerTask(WorkerTask&&) noexcept = default;
  WorkerTask& operator=(WorkerTask&& other) noexcept;
  /// Waits for the task, dropping its exception.
  ~WorkerTask();

  /// True from a successful TryStart until Join.
  bool joinable() const { return ended_ != nullptr; }
  /// Waits for the task to end and raises the exception it ended with, if any.
  void Join();

 private:
  friend class ThreadBudget;
  struct Ending;
  explicit WorkerTask(std::shared_ptr<Ending> ended) : ended_(std::move(ended)) {}
  std::exception_ptr Wait();

  std::shared_ptr<Ending> ended_;
};

class ThreadBudget {
 public:
  /// The process's budget, made on first use from the threads setting, else from the
  /// processors the process may use, and kept (stopped at the unload, never destroyed).
  /// Raises Error when the setting is not valid.
  static ThreadBudget& Process();

  /// A budget of `threads` threads at work at once: the caller's and up to threads - 1
  /// workers. 1 keeps everything on the calling threads.
  explicit ThreadBudget(unsigned threads);
  ThreadBudget(const ThreadBudget&) = delete;
  ThreadBudget& operator=(const ThreadBudget&) = delete;
  /// Stop.
  ~ThreadBudget();

  unsigned threads() const { return worker_limit_ + 1; }

  /// Runs task on a worker when one is free now; else nothing runs and the task is not
  /// joinable, and the caller does the work itself. Never waits for a worker.
  WorkerTask TryStart(std::function<void()> task);

  /// Ends the idle workers and waits for the busy ones; from then on no worker is granted.
  void Stop();
  /// For a process whose workers the system has ended without a word (the child of a fork,
  /// the end of the process on Windows): grants no more workers and leaves the records of the
  /// ended ones as they are, never freed, taking no lock.
  void Abandon();

 private:
  struct Job {
    std::function<void()> work;
    std::shared_ptr<WorkerTask::Ending> ended;
  };
  struct Worker {
    std::thread thread;
    std::condition_variable wake;
    Job job;  // given while idle, taken when it starts
  };
  void Serve(Worker& worker);
  static void LockForFork();
  static void UnlockAfterFork();
  static void ForgetAfterFork();

  const unsigned worker_limit_;
  std::mutex mutex_;
  unsigned busy_ = 0;
  bool stopped_ = false;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::vector<Worker*> idle_;
};

/// Stops the process's budget if it was made: for the library's unload.
void StopProcessWorkers();

}  // namespace dorvane
