// Start-up and shut-down handed to the platform: each runs once, whichever of the hooks and
// the system's load comes first (the shared library itself covers the hooks coming first).
#include <gtest/gtest.h>

#include "platform/library_entry.h"

namespace dorvane {
namespace {

int g_loads = 0;
int g_unloads = 0;

TEST(LibraryHooksTest, HooksArrivingAfterTheLoadRunOnceEach) {
  LibraryLoaded();
  EXPECT_EQ(g_loads, 0);
  SetLibraryHooks([] { ++g_loads; }, [] { ++g_unloads; });
  EXPECT_EQ(g_loads, 1);
  LibraryLoaded();
  EXPECT_EQ(g_loads, 1);
  LibraryUnloading();
  LibraryUnloading();
  EXPECT_EQ(g_unloads, 1);
}

}  // namespace
}  // namespace dorvane
