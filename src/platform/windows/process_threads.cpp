#include "platform/process_threads.h"

#include <windows.h>

#include <bitset>

namespace dorvane {

unsigned UsableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
  }
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

void HandleForks(void (*)(), void (*)(), void (*)()) {}

void KeepLibraryLoaded() {
  // A thread that ends needs the loader lock, which an unload holds while the library's
  // shut-down runs: pinned, the library unloads only with the process, whose threads have
  // ended by then.
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(&KeepLibraryLoaded), &self);
}

bool UnloadWaitsForThreads() {
  return false;
}

}  // namespace dorvane
