/*
 * Shares out one atomic count of free files: TryTake subtracts what it can get, and the Grant it
 * returns adds the same number back when destroyed or assigned over.
 */
#include "work/open_file_allowance.h"

#include <algorithm>
#include <utility>

#include "platform/open_files.h"

namespace dorvane {

OpenFileAllowance::Grant::Grant(Grant&& other) noexcept
    : allowance_(std::exchange(other.allowance_, nullptr)),
      files_(std::exchange(other.files_, 0)) {}

OpenFileAllowance::Grant& OpenFileAllowance::Grant::operator=(Grant&& other) noexcept {
  if (this != &other) {
    // Must come first, as the next lines overwrite the count still owed.
    Release();
    allowance_ = std::exchange(other.allowance_, nullptr);
    files_ = std::exchange(other.files_, 0);
  }
  return *this;
}

OpenFileAllowance::Grant::~Grant() {
  Release();
}

void OpenFileAllowance::Grant::Release() {
  if (allowance_ != nullptr && files_ != 0) allowance_->left_.fetch_add(files_);
  allowance_ = nullptr;
  files_ = 0;
}

OpenFileAllowance& OpenFileAllowance::Process() {
  // The rest is left to the host, the archives being read and the files written one at a time.
  static OpenFileAllowance* const allowance = new OpenFileAllowance(OpenFileLimit() / 4);
  return *allowance;
}

OpenFileAllowance::Grant OpenFileAllowance::TryTake(size_t most) {
  size_t left = left_.load();
  size_t taken = 0;
  do {
    // A failed exchange reloads left, so the share is worked out again: with most 8 and left 10,
    // another thread taking 6 cuts it to 4.
    taken = std::min(most, left);
  } while (taken != 0 && !left_.compare_exchange_weak(left, left - taken));
  return Grant(this, taken);
}

}  // namespace dorvane
