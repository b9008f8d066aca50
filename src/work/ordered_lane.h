// Tasks of one owner done one after another, in the order given, behind the owner's back on
// one worker of the budget (write-behind, read-ahead, decode-ahead); on the owner's thread
// as they come when the budget grants none. Either way the outcome is the same.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

#include "work/thread_budget.h"

namespace dorvane {

class OrderedLane {
 public:
  /// A lane on a worker of the budget, if one is free now. The tasks queued and not yet done
  /// weigh at most max_weight together (see Submit), which bounds what they hold.
  explicit OrderedLane(size_t max_weight, ThreadBudget& budget = ThreadBudget::Process());
  OrderedLane(const OrderedLane&) = delete;
  OrderedLane& operator=(const OrderedLane&) = delete;
  /// Close.
  ~OrderedLane();

  /// True when the tasks run on a worker, behind the owner.
  bool background() const { return worker_.joinable(); }

  /// Queues task after the earlier ones; in the background first waits while the tasks
  /// queued weigh more than max_weight - weight (a task heavier than that alone waits for an
  /// empty queue). Without a worker it runs the task now. Once a task has failed, later ones
  /// are dropped, as tasks after a failure are in a run one by one. Never raises a task's
  /// exception: Wait does.
  void Submit(std::function<void()> task, size_t weight = 1);
  /// True once a task has failed: the owner may stop submitting.
  bool failed() const;
  /// Waits until every task submitted has ended; raises the exception of the first task that
  /// failed (once: the lane is clear of it afterwards and runs further tasks).
  void Wait();
  /// Waits until every task has ended and ends the lane's use of its worker. A failure not
  /// taken by Wait is dropped. Submit runs tasks on the owner's thread after this.
  void Close();

 private:
  struct Queued {
    std::function<void()> task;
    size_t weight;
  };
  void Serve();
  /// Runs the task, keeping its failure; false when it failed.
  bool RunHere(std::function<void()>& task);

  const size_t max_weight_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Queued> queue_;
  size_t queued_weight_ = 0;
  bool running_ = false;  // the worker is doing a task taken from the queue
  bool closing_ = false;
  std::exception_ptr error_;
  WorkerTask worker_;
};

}  // namespace dorvane
