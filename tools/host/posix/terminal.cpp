#include "terminal.h"

#include <unistd.h>

namespace dorvane::host {

bool StdinIsTerminal() {
  return isatty(STDIN_FILENO) == 1;
}

}  // namespace dorvane::host
