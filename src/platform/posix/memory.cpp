#include "platform/memory.h"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc's
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace dorvane {

void ReturnFreeMemory() {
#if defined(__GLIBC__)
  // glibc keeps freed memory of its main heap for that heap; its other threads allocate from
  // arenas of their own.
  malloc_trim(0);
#endif
}

}  // namespace dorvane
