#include "bridge/call_progress.h"

#include <algorithm>

namespace dorvane {
namespace {

// At most this often, so that a host's display costs the work nothing worth measuring.
constexpr std::chrono::milliseconds kReportInterval{250};

struct Registration {
  DvProgressCallback callback = nullptr;
  void* context = nullptr;
};

// Both belong to the calling thread: the host registers for its own calls, and only the
// thread a call came in on reads them.
thread_local Registration t_registration;
thread_local CallProgress* t_current = nullptr;

}  // namespace

void RegisterProgressCallback(DvProgressCallback callback, void* context) noexcept {
  t_registration = {callback, callback != nullptr ? context : nullptr};
}

CallProgress::CallProgress(DvProgressCallback callback, void* context, int32_t method,
                           const std::u16string& method_name)
    : callback_(callback),
      context_(context),
      method_(method),
      method_name_(method_name),
      owner_(std::this_thread::get_id()) {}

CallProgress* CallProgress::OfThisCall() {
  if (t_current != nullptr) t_current->taken_ = true;
  return t_current;
}

void CallProgress::AddBytes(uint64_t count) {
  bytes_done_.fetch_add(count, std::memory_order_relaxed);
  ReportIfDue();
}

void CallProgress::SetBytesDone(uint64_t done) {
  bytes_done_.store(done, std::memory_order_relaxed);
  ReportIfDue();
}

void CallProgress::BeginItem(std::u16string_view name) {
  items_done_.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard lock(item_mutex_);
  item_.assign(name);
}

void CallProgress::Checkpoint() {
  ReportIfDue();
  if (StopRequested()) throw Cancelled();
}

void CallProgress::ReportIfDue() {
  // The host hears only on its own thread; the call's other threads just count.
  if (std::this_thread::get_id() != owner_ || reporting_) return;
  // The first boundary reports at once: the host hears of every call that does work.
  const auto now = std::chrono::steady_clock::now();
  if (reported_ && now - last_report_ < kReportInterval) return;
  reported_ = true;
  last_report_ = now;
  Report(false);
}

void CallProgress::Report(bool final) noexcept {
  std::u16string item;
  try {
    std::lock_guard lock(item_mutex_);
    item = item_;
  } catch (...) {
    // Out of memory for the copy: this report names no item.
  }
  DvProgress progress{};
  progress.Size = sizeof progress;
  progress.Method = method_;
  progress.MethodName = reinterpret_cast<const DvChar16*>(method_name_.c_str());
  progress.BytesDone = bytes_done_.load(std::memory_order_relaxed);
  // A total still growing (archives found inside archives) is never shown short of the count.
  const uint64_t total = bytes_total_.load(std::memory_order_relaxed);
  progress.BytesTotal = total == 0 && !final ? 0 : std::max(total, progress.BytesDone);
  progress.ItemsDone = items_done_.load(std::memory_order_relaxed);
  const uint64_t items_total = items_total_.load(std::memory_order_relaxed);
  progress.ItemsTotal = items_total == 0 && !final ? 0 : std::max(items_total, progress.ItemsDone);
  progress.Item = reinterpret_cast<const DvChar16*>(item.c_str());
  progress.Final = final ? 1 : 0;
  reporting_ = true;
  const int32_t answer = callback_(context_, &progress);
  reporting_ = false;
  if (!final && answer == DV_PROGRESS_STOP) stop_.store(true, std::memory_order_relaxed);
}

void CallProgress::Finish(bool succeeded) noexcept {
  if (!taken_) return;
  if (succeeded) {
    bytes_done_ = std::max(bytes_done_.load(), bytes_total_.load());
    items_done_ = std::max(items_done_.load(), items_total_.load());
  }
  Report(true);
}

MethodCallScope::MethodCallScope(int32_t method, const std::u16string& method_name)
    : outer_(t_current), exceptions_(std::uncaught_exceptions()) {
  // A call the host makes from inside its callback reports nothing of its own.
  if (t_registration.callback == nullptr || (outer_ != nullptr && outer_->reporting_)) {
    t_current = nullptr;
    return;
  }
  progress_.emplace(t_registration.callback, t_registration.context, method, method_name);
  t_current = &*progress_;
}

MethodCallScope::~MethodCallScope() {
  t_current = outer_;
  if (progress_) progress_->Finish(std::uncaught_exceptions() == exceptions_);
}

}  // namespace dorvane
