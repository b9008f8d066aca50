// The text of the library's configuration file: one "name = value" setting a line.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/native_path.h"

namespace dorvane {

/// The settings of a configuration text. Each line "name = value" gives one setting: spaces
/// and tabs around the name and the value are dropped, names are taken in lower case, and a
/// later line for the same name replaces an earlier one. Blank lines, lines starting with "#"
/// or ";", and lines without "=" or with an empty name are skipped. Lines end at LF, CR LF or
/// CR; a UTF-8 byte order mark at the start is ignored.
std::map<std::string, std::string> ParseSettingsText(std::string_view text);

/// The name in lower case (ASCII letters only), as the configuration file's settings are kept.
std::string SettingKey(std::string_view name);

/// DORVANE_ and the name in upper case (ASCII letters only): the environment variable.
std::string SettingEnvironmentName(std::string_view name);

/// The configuration file's name, looked for in the library's directory.
inline constexpr char kSettingsFileName[] = "dorvane.conf";

/// Configuration files are small; more than this is not read at all.
inline constexpr size_t kMaxSettingsFileSize = 64 * 1024;

// What each platform supplies to the common settings reader.

/// The environment variable's value, or nothing when it is not set.
std::optional<std::string> EnvironmentValue(const std::string& name);
/// The directory of the file the library was loaded from, with a trailing separator, whatever
/// its name; empty when the system cannot tell.
NativePath DirectoryOfLibraryFile();

}  // namespace dorvane
