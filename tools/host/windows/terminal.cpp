#include "terminal.h"

#include <windows.h>

namespace dorvane::host {

// A console answers GetConsoleMode; a file, a pipe or the NUL device does not (the C run
// time's _isatty calls every character device a terminal, NUL included).
bool StdinIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

}  // namespace dorvane::host
