// The two workers of FileVers: the version text of an executable and its modification time.
#pragma once

#include <string>

#include "component/date_time_text.h"
#include "platform/native_path.h"

namespace dorvane {

/// "NO_VERSION_INFO" when the file has no usable version information; else the file
/// versions and company names of its translations, trimmed and joined by ";" (empty when
/// there is none); ";" after any other failure.
std::string FileVersionText(const NativePath& path);

/// The file's last-write time in local time at the 2-second resolution of a DOS date-time;
/// 0 when it cannot be read or lies outside 1980 to 2107.
DateTime FileChangeTime(const NativePath& path);

}  // namespace dorvane
