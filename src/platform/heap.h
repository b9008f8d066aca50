// The process's heap beside the system.
#pragma once

namespace dorvane {

/// Gives the system back the pages of freed heap memory that the allocator still holds. Memory
/// freed on a thread stays in that thread's own part of the heap, for its next allocations,
/// and a block freed below one in use stays resident: after work on several threads let go of
/// much at once, this returns it. Touches no block in use; a no-op where the allocator gives
/// large free blocks back by itself.
void ReturnFreedHeapMemory();

}  // namespace dorvane
