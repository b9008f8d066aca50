// The host's side of the system's console and command line: whether it talks to a person,
// and text in and out in the system's own form.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace dorvane::host {

/// True when standard input is a terminal.
bool StdinIsTerminal();
/// True when standard error is a terminal (a console on Windows).
bool StderrIsTerminal();
/// The width of that terminal in columns; 80 when it does not say.
size_t StderrColumns();

/// The program's arguments after its name, as UTF-8 text. POSIX hands them over as bytes,
/// taken as they are; Windows hands its command line over in UTF-16.
std::vector<std::string> ProgramArguments(int argc, char** argv);

/// Makes the UTF-8 text the host writes to std::cout and std::cerr reach a console as what it
/// says, and std::cin read from one as UTF-8: on Windows a console is written and read in
/// UTF-16. Files and pipes give and get the UTF-8 bytes.
void UseConsoleText();

}  // namespace dorvane::host
