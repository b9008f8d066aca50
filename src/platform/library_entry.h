// The library's start-up and shut-down. The layer that owns them hands them to the platform
// while the library's statics are made; the platform runs start-up exactly once, when the
// system has loaded the library and the hooks are known (whichever comes last), and shut-down
// exactly once, when the system unloads a library that was started.
#pragma once

namespace dorvane {

using LibraryHook = void (*)();

/// Called once, from a static initialiser of the layer that owns start-up and shut-down.
void SetLibraryHooks(LibraryHook on_load, LibraryHook on_unload);

/// For the platform's entry points alone: the system has loaded the library, or is unloading
/// it. Neither lets an exception out: there is nobody to catch it.
void LibraryLoaded();
void LibraryUnloading();

}  // namespace dorvane
