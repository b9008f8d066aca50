/*
 * Turns the threads setting into a thread count: without one the usable processors decide, and a
 * value that is no whole number in range ends in an error.
 */
#include "work/threads_setting.h"

#include <optional>
#include <string>

#include "platform/process_threads.h"
#include "platform/settings.h"

namespace dorvane {
namespace {

std::optional<unsigned> WholeNumberInRange(const std::string& text) {
  // Digits only and at most four of them, so stoul can neither throw nor overflow: "0008" gives 8,
  // while "+8" and "00008" are refused.
  if (text.empty() || text.size() > 4 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const unsigned long number = std::stoul(text);
  if (number < 1 || number > kMaxThreadsSetting) return std::nullopt;
  return static_cast<unsigned>(number);
}

}  // namespace

unsigned ConfiguredThreads() {
  const std::optional<std::string> setting = Setting("threads");
  if (!setting) return UsableProcessors();
  if (const std::optional<unsigned> threads = WholeNumberInRange(*setting)) return *threads;
  RaiseSettingError("threads", *setting,
                    "a whole number from 1 to " + std::to_string(kMaxThreadsSetting));
}

}  // namespace dorvane
