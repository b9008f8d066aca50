// The command-line host's side of a long call: a one-line display on a terminal's standard
// error of how far it is, and Ctrl-C to stop it, both through the library's progress callback.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "component_client.h"
#include "interrupt.h"

namespace dorvane::host {

class ConsoleProgress {
 public:
  /// Registers the callback for this thread's calls, when the library offers it. show: draw
  /// the line (standard error is a terminal and the user did not ask for quiet).
  ConsoleProgress(Library& library, bool show);
  ConsoleProgress(const ConsoleProgress&) = delete;
  ConsoleProgress& operator=(const ConsoleProgress&) = delete;
  ~ConsoleProgress();

  /// One method call: Ctrl-C asks it to stop, and its line is gone when it ends.
  class Call {
   public:
    /// Does nothing without a progress (null).
    explicit Call(ConsoleProgress* progress);
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    ~Call();

   private:
    ConsoleProgress* progress_;
    std::optional<InterruptCatch> interrupts_;
  };

 private:
  static int32_t DV_STDCALL OnProgress(void* context, const DvProgress* progress);
  void Draw(const DvProgress& progress);
  void Erase();

  Library& library_;
  bool show_;
  std::chrono::steady_clock::time_point started_;
  size_t drawn_width_ = 0;
};

/// The line shown for a report of a call that began seconds ago: the method, the share done
/// where a total is known, the amount and its rate, and as much of the item's name as fits
/// in width characters (its end, which names the file).
std::string ProgressLine(const DvProgress& progress, double seconds, size_t width);

}  // namespace dorvane::host
