// The library's start-up and shut-down, in one explicit order: the bridge's tables and
// registry first, then the component's registration; unload in reverse.
#include "archive/archive_factory.h"
#include "bridge/exports.h"
#include "bridge/registry.h"
#include "component/registration.h"
#include "platform/library_entry.h"
#include "platform/regional_settings.h"
#include "work/thread_budget.h"

namespace dorvane {
namespace {

void OnLibraryLoad() {
  InitBridge();
  // The date-time text of FileVers follows the locale of the thread loading the library.
  LoadRegionalSettings();
  RegisterFilesClass(Registry());
}

void OnLibraryUnload() {
  // The idle workers end first: none may be left in the engine's code or the library's.
  StopProcessWorkers();
  ReleaseArchiveEngine();
  FreeBridge();
}

// Handed to the platform as the library's statics are made; it runs them when the system
// loads and unloads the library.
[[maybe_unused]] const bool kHooksHanded =
    (SetLibraryHooks(&OnLibraryLoad, &OnLibraryUnload), true);

}  // namespace

}  // namespace dorvane
