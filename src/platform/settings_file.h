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

/// True when the configuration text starts with a UTF-8 byte order mark: its writer said it is
/// UTF-8, so a path value is read as UTF-8 where paths are not the code page's bytes.
bool IsMarkedUtf8(std::string_view text);

/// The name in lower case (ASCII letters only), as the configuration file's settings are kept.
std::string SettingKey(std::string_view name);

/// DORVANE_ and the name in upper case (ASCII letters only): the environment variable.
std::string SettingEnvironmentName(std::string_view name);

/// The configuration file's name, looked for in the library's directory.
inline constexpr char kSettingsFileName[] = "dorvane.conf";

/// Configuration files are small; more than this is not read at all.
inline constexpr size_t kMaxSettingsFileSize = 64 * 1024;

// What each platform supplies to the common settings reader.

/// The environment variable's value as 8-bit text, or nothing when it is not set: on Windows
/// the system's own conversion to the ANSI code page.
std::optional<std::string> EnvironmentValue(const std::string& name);
/// The environment variable's value as a path, every character as it is (UTF-16 on Windows),
/// or nothing when it is not set.
std::optional<NativePath> EnvironmentPath(const std::string& name);
/// A path value of the configuration file: on Windows the text of a file marked as UTF-8 is
/// taken as UTF-8 when it is valid UTF-8; otherwise the value is 8-bit text of the code page.
NativePath SettingsFilePath(const std::string& value, bool marked_utf8);
/// The directory of the file the library was loaded from, with a trailing separator, whatever
/// its name; empty when the system cannot tell.
NativePath DirectoryOfLibraryFile();

}  // namespace dorvane
