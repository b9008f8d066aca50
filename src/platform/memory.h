// The process's heap.
#pragma once

namespace dorvane {

/// Gives the pages of memory freed since back to the system where the heap keeps them, so that
/// a large structure just freed does not stay in the process's peak while other threads
/// allocate from heaps of their own.
void ReturnFreeMemory();

}  // namespace dorvane
