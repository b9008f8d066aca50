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

/// A setting that names a file, from the same sources by the same rules, as the path it names:
/// on Windows the environment's value is taken in UTF-16, so a name beyond the ANSI code page
/// reaches the file as it is (never a look-alike). Raises Error as Setting does.
std::optional<NativePath> PathSetting(std::string_view name);

/// Raises Error for a setting whose value is not valid: the name, the value, where it came
/// from (the environment variable or the settings file, by the rules of Setting), what it must
/// be (requirement, for example "a whole number from 1 to 8") and what to do.
[[noreturn]] void RaiseSettingError(std::string_view name, std::string_view value,
                                    std::string_view requirement);
/// The same for a setting that holds a secret (a key): its value is never shown.
[[noreturn]] void RaiseSecretSettingError(std::string_view name, std::string_view requirement);

/// Where a setting's value came from: the environment variable, else the configuration file.
struct SettingSource {
  std::string variable;  // DORVANE_<NAME> when the environment gave the value, else empty
  NativePath file;       // the configuration file otherwise (as a full path)
};
/// Where the setting's value, as it was read, came from.
SettingSource SourceOfSetting(std::string_view name);

/// The configuration file the settings are read from, beside the library file; empty when the
/// library's directory cannot be told.
NativePath SettingsFile();

/// The directory that holds the loaded library file, with a trailing separator; empty when it
/// cannot be told.
NativePath LibraryDirectory();

}  // namespace dorvane
