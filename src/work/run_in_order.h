// Parts of one job run at once: the calling thread takes parts itself, and workers the budget
// grants now take the others; the outcome reads as if the parts had run one after another.
#pragma once

#include <cstddef>
#include <functional>

#include "work/thread_budget.h"

namespace dorvane {

/// Runs work(0) ... work(parts - 1), each exactly once, on the calling thread and on as many
/// workers as the budget grants now (up to parts - 1; none means all on the calling thread),
/// in any order and at once. Returns when every part has ended. Every part runs even when
/// another fails; then the exception of the failing part of the lowest index is raised, so
/// the outcome does not depend on the number of threads or their timing. The caller takes
/// the parts' results afterwards, in index order.
void RunInOrder(size_t parts, const std::function<void(size_t part)>& work,
                ThreadBudget& budget = ThreadBudget::Process());

}  // namespace dorvane
