#include "platform/library_entry.h"

namespace dorvane {
namespace {

// Plain constants before any code runs: the hooks may arrive before or after the entry point.
// The system's loader calls both sides one at a time, so they need no lock.
constinit LibraryHook g_on_load = nullptr;
constinit LibraryHook g_on_unload = nullptr;
constinit bool g_loaded = false;
constinit bool g_started = false;

void Run(LibraryHook hook) noexcept {
  try {
    hook();
  } catch (...) {
  }
}

void StartWhenReady() noexcept {
  if (!g_loaded || g_on_load == nullptr || g_started) return;
  g_started = true;
  Run(g_on_load);
}

}  // namespace

void SetLibraryHooks(LibraryHook on_load, LibraryHook on_unload) {
  g_on_load = on_load;
  g_on_unload = on_unload;
  StartWhenReady();
}

void LibraryLoaded() {
  g_loaded = true;
  StartWhenReady();
}

void LibraryUnloading() {
  if (!g_started || g_on_unload == nullptr) return;
  g_started = false;
  Run(g_on_unload);
}

}  // namespace dorvane
