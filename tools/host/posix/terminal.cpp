#include "terminal.h"

#include <unistd.h>

namespace dorvane::host {

bool StdinIsTerminal() {
  return isatty(STDIN_FILENO) == 1;
}

bool StderrIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void UseConsoleText() {}  // a terminal takes the bytes

}  // namespace dorvane::host
