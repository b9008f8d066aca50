// Ctrl-C while a method runs: the first one asks the call to stop, a second one ends the
// program as it always would.
#pragma once

namespace dorvane::host {

/// Catches the first Ctrl-C (SIGINT; on Windows also Ctrl-Break) for its lifetime, and lets
/// the system's own handling take any further one.
class InterruptCatch {
 public:
  InterruptCatch();
  InterruptCatch(const InterruptCatch&) = delete;
  InterruptCatch& operator=(const InterruptCatch&) = delete;
  ~InterruptCatch();

  /// True once Ctrl-C came while this catch was in place.
  static bool Interrupted();
};

}  // namespace dorvane::host
