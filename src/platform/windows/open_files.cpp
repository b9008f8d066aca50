#include "platform/open_files.h"

namespace dorvane {

size_t OpenFileLimit() {
  // Files are opened as handles, of which a process may hold millions: no small limit.
  return 16384;
}

}  // namespace dorvane
