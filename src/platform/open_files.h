// How many files the process may hold open at once.
#pragma once

#include <cstddef>

namespace dorvane {

/// The most descriptors the process may have open at once: the soft limit where the system
/// sets a small one (RLIMIT_NOFILE), else a generous fixed figure. At least 1.
size_t OpenFileLimit();

}  // namespace dorvane
