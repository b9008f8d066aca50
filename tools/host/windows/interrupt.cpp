#include "interrupt.h"

#include <windows.h>

#include <atomic>

namespace dorvane::host {
namespace {

std::atomic<bool> g_interrupted{false};

// The system calls it on a thread of its own.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // The first one is handled here; the next goes on to the default handler, which ends the
  // process.
  return g_interrupted.exchange(true) ? FALSE : TRUE;
}

}  // namespace

InterruptCatch::InterruptCatch() {
  g_interrupted.store(false);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

InterruptCatch::~InterruptCatch() {
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  g_interrupted.store(false);
}

bool InterruptCatch::Interrupted() {
  return g_interrupted.load();
}

}  // namespace dorvane::host
