/*
 * Puts the calling thread under file permission checks for an object's lifetime and finds out by
 * trial whether that worked. On Linux, for effective user 0, the constructor clears two
 * capabilities and the destructor sets them again; elsewhere both do nothing. Effective() has to
 * be called on the same thread while the object lives.
 */
#include "access_checks.h"

#if defined(__linux__)
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <random>

namespace dorvane::testing {

#if defined(__linux__)
namespace {

constexpr unsigned kOverrides[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};

bool GetCapabilities(__user_cap_data_struct (&data)[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capget, &header, data) == 0;
}

bool SetCapabilities(__user_cap_data_struct (&data)[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capset, &header, data) == 0;
}

/// Takes the overrides out of the thread's effective set, or puts them back.
bool SetOverrides(bool on) {
  // Version 3 splits the capability bits over two 32-bit entries, so capability / 32 picks the
  // entry and capability % 32 the bit.
  __user_cap_data_struct data[2] = {};
  if (!GetCapabilities(data)) return false;
  for (unsigned capability : kOverrides) {
    const __u32 bit = 1u << (capability % 32);
    auto& effective = data[capability / 32].effective;
    if (on) {
      // Only the effective set was cleared, so the permitted set still allows the bit back. The
      // kernel refuses an effective bit that is not permitted.
      effective |= bit & data[capability / 32].permitted;
    } else {
      effective &= ~bit;
    }
  }
  return SetCapabilities(data);
}

}  // namespace

PermissionsEnforced::PermissionsEnforced() {
  if (::geteuid() == 0) dropped_ = SetOverrides(false);
}

PermissionsEnforced::~PermissionsEnforced() {
  if (dropped_) SetOverrides(true);
}
#else
PermissionsEnforced::PermissionsEnforced() = default;
PermissionsEnforced::~PermissionsEnforced() = default;
#endif

bool PermissionsEnforced::Effective() const {
  namespace fs = std::filesystem;
  std::random_device random;
  const fs::path probe = fs::temp_directory_path() / ("dorvane-probe-" + std::to_string(random()));
  { std::ofstream(probe) << "x"; }
  fs::permissions(probe, fs::perms::owner_read);
  const bool enforced = !std::ofstream(probe, std::ios::app);
  std::error_code ignored;
  fs::permissions(probe, fs::perms::owner_all, ignored);  // Windows deletes no read-only file
  fs::remove(probe, ignored);
  return enforced;
}

}  // namespace dorvane::testing
