// The library's settings: DORVANE_<NAME> in the environment, else "name = value" in
// dorvane.conf beside the library file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/native_path.h"

namespace dorvane {

/// The setting's value, or nothing when neither source gives it. The environment name is
/// DORVANE_ followed by the upper-cased name; a variable set to empty text counts as unset.
/// The configuration file is read once. Raises Error naming the file and the cause when the
/// setting is not in the environment and the file is there but cannot be read: not a regular
/// file, not readable, or larger than kMaxSettingsFileSize.
std::optional<std::string> Setting(std::string_view name);

/// The directory that holds the loaded library file, with a trailing separator; empty when it
/// cannot be told.
NativePath LibraryDirectory();

}  // namespace dorvane
