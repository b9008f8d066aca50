// The one wrapper through which every export and table operation runs its body, so that no
// C++ exception ever reaches the host.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace dorvane {

/// Records the calling thread's last error, converted from the exception in flight.
void RecordCurrentException() noexcept;
/// Empties the calling thread's last error.
void ClearLastError() noexcept;
/// The calling thread's last error text, zero-terminated; valid until its next call.
const char16_t* LastErrorText() noexcept;

/// Runs body; on any exception records its text and answers fallback instead.
template <class Result, class Body>
Result Guarded(Result fallback, Body&& body) noexcept {
  try {
    ClearLastError();
    return std::forward<Body>(body)();
  } catch (...) {
    RecordCurrentException();
    return fallback;
  }
}

/// The same for operations without a result.
template <class Body>
void GuardedVoid(Body&& body) noexcept {
  try {
    ClearLastError();
    std::forward<Body>(body)();
  } catch (...) {
    RecordCurrentException();
  }
}

}  // namespace dorvane
