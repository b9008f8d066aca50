#include "platform/memory.h"

namespace dorvane {

// The system's heap gives the pages of large freed blocks back by itself.
void ReturnFreeMemory() {}

}  // namespace dorvane
