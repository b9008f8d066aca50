// The test executables of FileVers (built by tests/data/version/build.sh) and setting a file's
// modification time in local time.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>

namespace dorvane::testing {

/// The built test executable of that name, for instance "one_translation.exe".
inline std::filesystem::path VersionFile(const std::string& name) {
  return std::filesystem::path(DORVANE_VERSION_FILES) / name;
}

struct LocalTime {
  int year, month, day, hour, minute, second;
};

/// Gives the file a last-write time in local time; false when the system cannot represent it.
inline bool SetLocalWriteTime(const std::filesystem::path& path, const LocalTime& when) {
  std::tm fields{};
  fields.tm_year = when.year - 1900;
  fields.tm_mon = when.month - 1;
  fields.tm_mday = when.day;
  fields.tm_hour = when.hour;
  fields.tm_min = when.minute;
  fields.tm_sec = when.second;
  fields.tm_isdst = -1;
  const std::time_t stamp = std::mktime(&fields);
  if (stamp == static_cast<std::time_t>(-1)) return false;
  std::error_code error;
  std::filesystem::last_write_time(
      path, std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(stamp)),
      error);
  return !error;
}

}  // namespace dorvane::testing
