// The archives of one pass on several threads, with the outcome of extracting them one at a
// time in the pass's order: an archive whose files can meet those of one still being
// extracted waits for it to end (claim and release per archive); one whose files cannot be
// known before it is read, or that can meet what no claim covers, waits for every archive
// before it and holds back every one after it.
#pragma once

#include <cstddef>
#include <functional>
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

/// Runs the jobs on up to thread_count threads, the calling one among them and the workers the
/// budget grants now. Once every job has ended, raises the first error in the jobs' order.
void RunPass(std::vector<PassJob>& jobs, size_t thread_count,
             ThreadBudget& budget = ThreadBudget::Process());

}  // namespace dorvane
