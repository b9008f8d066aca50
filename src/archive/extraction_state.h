// Process-wide state of ExtractArc that lives from one call to the next.
#pragma once

#include <string>

namespace dorvane {

/// The output directory of the most recent ExtractArc call.
std::string& OutputDirectory();
/// Frees the state at unload.
void ReleaseExtractionState();

}  // namespace dorvane
