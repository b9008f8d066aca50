#include "terminal.h"

#include <io.h>
#include <stdio.h>

namespace dorvane::host {

bool StdinIsTerminal() {
  return _isatty(_fileno(stdin)) != 0;
}

}  // namespace dorvane::host
