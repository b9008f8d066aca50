// What the process's own threads may use, and how they live beside the system: the processors
// the process may run on, a fork, and the library's unload.
#pragma once

namespace dorvane {

/// How many processors the process may keep busy at once: those its affinity allows and,
/// where the system sets one (a cgroup CPU quota on Linux), no more than its quota, rounded
/// up. At least 1.
unsigned UsableProcessors();

/// Hands the system three functions run around every fork of the process: before, in the
/// parent after it, and in the child after it (where only the forking thread lives on).
/// A no-op where the system does not fork.
void HandleForks(void (*prepare)(), void (*parent)(), void (*child)());

/// Keeps the library loaded until the process ends, once threads of its own may be waiting
/// in its code: where the system's unload cannot wait for them (Windows' loader lock), an
/// unload would take their code away. A no-op where the unload can wait for them.
void KeepLibraryLoaded();

/// True where the library's shut-down may wait for its own threads to end (POSIX). False
/// where it runs under a lock that an ending thread needs (Windows): there the library is
/// kept loaded once it has threads, so its shut-down comes only as the process ends, when the
/// system has already ended every other thread.
bool UnloadWaitsForThreads();

}  // namespace dorvane
