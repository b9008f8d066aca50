#include "platform/library_entry.h"

#include <windows.h>

// The loader calls this once when the DLL is mapped into a process and once when it is
// unmapped, after the C++ run time has constructed the statics (the hooks among them) and
// before it destroys them.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) dorvane::LibraryLoaded();
  if (reason == DLL_PROCESS_DETACH) dorvane::LibraryUnloading();
  return TRUE;
}
