// Calls made from several host threads at once, as hosts make them: each thread with its own
// host memory and, unless a test shares one, its own object.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace dorvane::testing {

/// Runs call(t) on count threads at once, t from 0, and waits for them all. Each returns what
/// it found wrong ("" for nothing); those texts come back in thread order.
std::vector<std::string> OnHostThreads(int count, const std::function<std::string(int)>& call);

}  // namespace dorvane::testing
