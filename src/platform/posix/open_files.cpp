#include "platform/open_files.h"

#include <sys/resource.h>

namespace dorvane {
namespace {

// Where the limit is infinite or past what anything here would use.
constexpr size_t kUnlimited = 1 << 20;

}  // namespace

size_t OpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur >= kUnlimited) {
    return kUnlimited;
  }
  return limit.rlim_cur > 0 ? static_cast<size_t>(limit.rlim_cur) : 1;
}

}  // namespace dorvane
