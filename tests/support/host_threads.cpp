#include "host_threads.h"

#include <exception>
#include <thread>

namespace dorvane::testing {

std::vector<std::string> OnHostThreads(int count, const std::function<std::string(int)>& call) {
  std::vector<std::string> found(static_cast<size_t>(count));
  std::vector<std::thread> threads;
  for (int t = 0; t < count; ++t) {
    threads.emplace_back([&, t] {
      // An exception would end the test program from a thread of its own: it is a finding.
      try {
        found[static_cast<size_t>(t)] = call(t);
      } catch (const std::exception& error) {
        found[static_cast<size_t>(t)] = std::string("exception: ") + error.what();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  return found;
}

}  // namespace dorvane::testing
