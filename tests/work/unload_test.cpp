// The library's idle workers end when it unloads: a program of its own loads the library,
// makes a call that takes a worker, and unloads it again.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "component_client.h"
#include "library_fixture.h"

namespace dorvane::testing {
namespace {

size_t ThreadsOfTheProcess() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    ++count;
  }
  return count;
}

TEST(UnloadTest, IdleWorkersEndWithTheLibrary) {
  TempDir dir;
  WriteFile(dir.path() / "plain", std::string(4 << 20, 'p'));
  const size_t before = ThreadsOfTheProcess();
  {
    host::Library library(DORVANE_LIBRARY_PATH);
    // The calls on a thread that has ended before the unload: the library's per-thread records
    // (a thread's last error text) keep it loaded while a thread that called it lives.
    std::thread([&] {
      host::HostMemory memory;
      host::Component component(library, memory);
      // The cipher reads its source ahead on a worker, which stays idle after the call.
      const host::CallOutcome outcome =
          component.Call(u"FLCript", {host::Utf16(dir / "plain"), host::Utf16(dir / "coded")});
      EXPECT_TRUE(outcome.ok) << host::Utf8(outcome.error);
      EXPECT_GT(ThreadsOfTheProcess(), before + 1);  // this thread, and a worker
    }).join();
    EXPECT_EQ(ThreadsOfTheProcess(), before + 1);  // the idle worker
  }
  if (void* still = dlopen(DORVANE_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD)) {
    dlclose(still);
    GTEST_SKIP() << "this build keeps the library loaded";
  }
  EXPECT_EQ(ThreadsOfTheProcess(), before);
}

}  // namespace
}  // namespace dorvane::testing
