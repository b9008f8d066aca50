// The library's settings: DORVANE_<NAME> in the environment, else "name = value" in
// dorvane.conf beside the library file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dorvane {

/// The setting's value, or nothing when neither source gives it. The environment name is
/// DORVANE_ followed by the upper-cased name. The configuration file is read once.
std::optional<std::string> Setting(std::string_view name);

/// The directory that holds the loaded library file, with a trailing separator; empty when it
/// cannot be told.
std::string LibraryDirectory();

}  // namespace dorvane
