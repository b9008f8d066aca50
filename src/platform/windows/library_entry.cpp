#include "platform/library_entry.h"

#include <windows.h>

// The loader calls this once when the DLL is mapped into a process and once when it is
// unmapped, after the C++ run time has constructed the statics and before it destroys them.
// Nothing may throw out of it: there is nobody to catch.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  try {
    if (reason == DLL_PROCESS_ATTACH) dorvane::OnLibraryLoad();
    if (reason == DLL_PROCESS_DETACH) dorvane::OnLibraryUnload();
  } catch (...) {
  }
  return TRUE;
}
