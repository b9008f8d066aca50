#include "platform/library_entry.h"

namespace {

// The loader runs these once when the shared library is mapped and unmapped.
__attribute__((constructor)) void DorvaneLoaded() {
  dorvane::LibraryLoaded();
}

__attribute__((destructor)) void DorvaneUnloaded() {
  dorvane::LibraryUnloading();
}

}  // namespace
