// Running as root skips every permission check; tests of refused access take root's override
// away for a while, so root meets file permissions as their owner would.
#pragma once

namespace dorvane::testing {

/// While the object lives, the calling thread checks file permissions as an ordinary user
/// would (root loses its override of read, write and search permissions; it may still give
/// files away). Nothing changes for a user who is not root, or on Windows.
class PermissionsEnforced {
 public:
  PermissionsEnforced();
  ~PermissionsEnforced();
  PermissionsEnforced(const PermissionsEnforced&) = delete;
  PermissionsEnforced& operator=(const PermissionsEnforced&) = delete;

  /// False when the calling thread still writes a file it has no write permission for (a
  /// system where the override cannot be taken away): the test must skip.
  bool Effective() const;

 private:
  bool dropped_ = false;
};

}  // namespace dorvane::testing
