// Whether the host talks to a person: decides if command input gets a prompt.
#pragma once

namespace dorvane::host {

/// True when standard input is a terminal.
bool StdinIsTerminal();

}  // namespace dorvane::host
