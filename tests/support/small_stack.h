// Calls on a thread with a small stack, as hosts often make them: a call that recursed as deep
// as its input would overflow there (POSIX builds).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "component_client.h"

namespace dorvane::testing {

/// The stack of the host threads these calls stand for.
inline constexpr size_t kSmallStackBytes = 256 * 1024;

/// Calls a method of a fresh object of the library with UTF-8 text arguments on a new thread
/// whose stack is kSmallStackBytes, and waits for it. Fails the calling test when the thread
/// cannot be started (the outcome is then a failure); an exception of the call is raised here.
host::CallOutcome CallOnSmallStack(const std::string& method, const std::vector<std::string>& args);

}  // namespace dorvane::testing
