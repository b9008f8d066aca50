#include "platform/library_entry.h"

namespace {

// The loader runs these once when the shared library is mapped and unmapped. Their bodies
// must not throw: there is nobody to catch.
__attribute__((constructor)) void DorvaneLoaded() {
  try {
    dorvane::OnLibraryLoad();
  } catch (...) {
  }
}

__attribute__((destructor)) void DorvaneUnloaded() {
  try {
    dorvane::OnLibraryUnload();
  } catch (...) {
  }
}

}  // namespace
