// Load and unload hooks of the shared library. The platform calls these exactly once each,
// when the library is loaded into a process and when it is unloaded.
#pragma once

namespace dorvane {

void OnLibraryLoad();
void OnLibraryUnload();

}  // namespace dorvane
