/*
 * Spreads the parts over the calling thread and its helpers through one shared counter, keeping
 * failures by part number until all have ended.
 */
#include "work/run_in_order.h"

#include <atomic>
#include <exception>
#include <vector>

namespace dorvane {

void RunInOrder(size_t parts, const std::function<void(size_t part)>& work, ThreadBudget& budget) {
  if (parts == 0) return;
  std::vector<std::exception_ptr> errors(parts);
  std::atomic<size_t> next{0};
  // Each thread takes the next part not yet taken until none is left.
  const auto take_parts = [&] {
    for (size_t part; (part = next.fetch_add(1)) < parts;) {
      try {
        work(part);
      } catch (...) {
        // Each part has its own slot, so threads store failures without a lock.
        errors[part] = std::current_exception();
      }
    }
  };
  std::vector<WorkerTask> helpers;
  helpers.reserve(parts - 1);
  for (size_t i = 1; i < parts; ++i) {
    WorkerTask helper = budget.TryStart(take_parts);
    if (!helper.joinable()) break;
    helpers.push_back(std::move(helper));
  }
  take_parts();
  // The helpers use next, errors and work by reference, so they must end before this function
  // returns or throws.
  for (WorkerTask& helper : helpers) helper.Join();
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
}

}  // namespace dorvane
