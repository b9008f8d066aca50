// How far one method call has come, told to a host that asked to hear it, and the host's
// answer that the call should stop. The bridge opens one for each method call made on a
// thread whose host registered a progress callback; the work takes it at its start, on the
// calling thread, and hands it to the threads it starts. Without a callback there is none,
// and the work runs exactly as it always did.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "dorvane/hostapi.h"

namespace dorvane {

/// The error a call that its host stopped ends with. Not an Error: the stages that take a
/// failure of their own as a reason to try another way must let it pass.
class Cancelled : public std::runtime_error {
 public:
  Cancelled() : std::runtime_error("Cancelled") {}
};

/// Registers the callback for method calls later made on the calling thread; a null callback
/// removes it.
void RegisterProgressCallback(DvProgressCallback callback, void* context) noexcept;

class CallProgress {
 public:
  CallProgress(DvProgressCallback callback, void* context, int32_t method,
               const std::u16string& method_name);
  CallProgress(const CallProgress&) = delete;
  CallProgress& operator=(const CallProgress&) = delete;

  /// The progress of the method call running on the calling thread, or null when its host
  /// registered no callback. Work calls it once, at its start, on the calling thread.
  static CallProgress* OfThisCall();

  // The counts, from any thread of the call. A total of 0 is one not known.
  void AddBytesTotal(uint64_t count) { bytes_total_ += count; }
  void SetBytesTotal(uint64_t total) { bytes_total_ = total; }
  void SetItemsTotal(uint64_t total) { items_total_ = total; }
  /// Bytes done; on the calling thread also tells the host when a report is due (without
  /// raising: the next Checkpoint ends the call when the host asked it to stop).
  void AddBytes(uint64_t count);
  void SetBytesDone(uint64_t done);
  /// An item begins: it is counted and its name is the one reported.
  void BeginItem(std::u16string_view name);

  /// True once the host asked the call to stop.
  bool StopRequested() const { return stop_.load(std::memory_order_relaxed); }
  /// A boundary where the work may stop: on the calling thread tells the host when a report
  /// is due; raises Cancelled once the host asked to stop.
  void Checkpoint();

  /// The last report, once the call's work is over; its answer is not asked for. The work of
  /// a call that succeeded is all done, whatever it counted on the way.
  void Finish(bool succeeded) noexcept;
  /// True once the work took this progress.
  bool taken() const { return taken_; }

 private:
  friend class MethodCallScope;
  void ReportIfDue();
  void Report(bool final) noexcept;

  DvProgressCallback callback_;
  void* context_;
  int32_t method_;
  const std::u16string& method_name_;
  std::thread::id owner_;
  std::chrono::steady_clock::time_point last_report_;
  bool reported_ = false;
  bool taken_ = false;
  bool reporting_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> bytes_done_{0};
  std::atomic<uint64_t> bytes_total_{0};
  std::atomic<uint64_t> items_done_{0};
  std::atomic<uint64_t> items_total_{0};
  std::mutex item_mutex_;
  std::u16string item_;
};

/// Opens the progress of one method call on the calling thread, when its host registered a
/// callback, and gives the final report when the call ends, however it ends.
class MethodCallScope {
 public:
  MethodCallScope(int32_t method, const std::u16string& method_name);
  MethodCallScope(const MethodCallScope&) = delete;
  MethodCallScope& operator=(const MethodCallScope&) = delete;
  ~MethodCallScope();

 private:
  CallProgress* outer_;
  int exceptions_;  // in flight when the call began: one more at its end is its failure
  std::optional<CallProgress> progress_;
};

}  // namespace dorvane
