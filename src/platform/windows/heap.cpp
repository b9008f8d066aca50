#include "platform/heap.h"

namespace dorvane {

// The Windows heap decommits large free blocks as they are freed.
void ReturnFreedHeapMemory() {}

}  // namespace dorvane
