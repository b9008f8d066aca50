// Shared by the cipher test programs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "library_fixture.h"

namespace dorvane::testing {

/// The cipher's output computed here, byte by byte: plain[n] + key[n mod L], or minus.
std::string Expected(const std::string& plain, const std::string& key, bool encrypt = true);

/// The names in a directory, sorted (to see that no temporary file is left behind).
std::vector<std::string> NamesIn(const std::filesystem::path& directory);

/// The default key the build put beside the library.
std::string BuiltDefaultKey();

/// Calls FLCript or FLDeCript with three prepared values.
host::CallOutcome CallCipher(host::Component& component, const std::u16string& method,
                             const std::string& source, const std::string& destination,
                             THostValue key);

}  // namespace dorvane::testing
