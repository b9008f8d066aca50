#include "platform/heap.h"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace dorvane {

void ReturnFreedHeapMemory() {
#if defined(__GLIBC__)
  // glibc keeps what is freed in each thread's arena, up to twice its threshold for mapping
  // blocks of their own, which grows to the largest block freed: several megabytes an arena.
  malloc_trim(0);
#endif
}

}  // namespace dorvane
