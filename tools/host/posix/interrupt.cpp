#include "interrupt.h"

#include <signal.h>

#include <atomic>

namespace dorvane::host {
namespace {

std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

struct sigaction g_previous;

void OnInterrupt(int) {
  g_interrupted.store(true);
}

}  // namespace

InterruptCatch::InterruptCatch() {
  g_interrupted.store(false);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // Once caught, the next one takes the default and ends the program. The library's system
  // calls go on rather than fail with EINTR.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGINT, &action, &g_previous);
  // A program started to ignore it (in the background of a script) goes on ignoring it.
  if (g_previous.sa_handler == SIG_IGN) sigaction(SIGINT, &g_previous, nullptr);
}

InterruptCatch::~InterruptCatch() {
  sigaction(SIGINT, &g_previous, nullptr);
  g_interrupted.store(false);
}

bool InterruptCatch::Interrupted() {
  return g_interrupted.load();
}

}  // namespace dorvane::host
