#include "platform/process_threads.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace dorvane {
namespace {

unsigned AffinityProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

std::optional<std::string> FirstLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  if (!file || !std::getline(file, line)) return std::nullopt;
  return line;
}

/// Processors a quota of `quota` microseconds every `period` allows, rounded up.
std::optional<unsigned> QuotaProcessors(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return std::nullopt;
  return static_cast<unsigned>((quota + period - 1) / period);
}

/// The cgroup's path of a controller ("" for the unified hierarchy of cgroup v2), as
/// /proc/self/cgroup lists it.
std::optional<std::string> CgroupPath(const std::string& controller) {
  std::ifstream file("/proc/self/cgroup");
  for (std::string line; std::getline(file, line);) {
    const auto first = line.find(':');
    const auto second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    std::stringstream controllers(line.substr(first + 1, second - first - 1));
    const std::string path = line.substr(second + 1);
    if (controller.empty() && second == first + 1) return path;
    for (std::string name; std::getline(controllers, name, ',');) {
      if (!controller.empty() && name == controller) return path;
    }
  }
  return std::nullopt;
}

/// The smallest quota of cgroup v2's cpu.max on the way from the process's cgroup to the root.
std::optional<unsigned> UnifiedQuota() {
  const std::optional<std::string> path = CgroupPath("");
  if (!path) return std::nullopt;
  std::optional<unsigned> least;
  for (std::string directory = *path;;) {
    if (const auto line = FirstLine("/sys/fs/cgroup" + directory + "/cpu.max")) {
      long long quota = 0;
      long long period = 0;
      // "max 100000" is no quota; "200000 100000" two processors.
      if (std::sscanf(line->c_str(), "%lld %lld", &quota, &period) == 2) {
        const std::optional<unsigned> processors = QuotaProcessors(quota, period);
        if (processors && (!least || *processors < *least)) least = processors;
      }
    }
    const auto slash = directory.find_last_of('/');
    if (slash == std::string::npos || directory == "/") break;
    directory = slash == 0 ? "/" : directory.substr(0, slash);
  }
  return least;
}

/// cgroup v1's CFS quota of the process's cpu cgroup, where the hierarchy is mounted.
std::optional<unsigned> ControllerQuota() {
  const std::optional<std::string> path = CgroupPath("cpu");
  for (const char* mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
    // Inside a container the process's own cgroup is the mount's root.
    for (const std::string& directory :
         {std::string(mount) + path.value_or(""), std::string(mount)}) {
      const auto quota = FirstLine(directory + "/cpu.cfs_quota_us");
      const auto period = FirstLine(directory + "/cpu.cfs_period_us");
      if (!quota || !period) continue;
      try {
        return QuotaProcessors(std::stoll(*quota), std::stoll(*period));
      } catch (const std::exception&) {
        return std::nullopt;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

unsigned UsableProcessors() {
  unsigned processors = AffinityProcessors();
  for (const std::optional<unsigned> quota : {UnifiedQuota(), ControllerQuota()}) {
    if (quota && *quota < processors) processors = *quota;
  }
  return processors > 0 ? processors : 1;
}

void HandleForks(void (*prepare)(), void (*parent)(), void (*child)()) {
  pthread_atfork(prepare, parent, child);
}

void KeepLibraryLoaded() {
  // dlclose runs the library's destructors, which can wait for its threads.
}

bool UnloadWaitsForThreads() {
  return true;
}

}  // namespace dorvane
