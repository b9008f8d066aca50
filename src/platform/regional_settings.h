// The user's regional settings for dates and times, read once when the library is loaded
// from the locale of the loading thread; later changes to the locale are not seen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dorvane {

/// One piece of the short date pattern: a field with its width, or literal text.
struct DatePart {
  enum class Kind : uint8_t { kText, kDay, kMonth, kYear };
  Kind kind = Kind::kText;
  int width = 0;     // digits: day and month 1 (as few as needed) or 2, year 2 or 4
  std::string text;  // for kText, in the library's code page
};

struct RegionalSettings {
  std::vector<DatePart> short_date;  // empty reads as day.month.year
  std::string time_separator = ":";
  bool time_leading_zero = true;
  bool twelve_hour_clock = false;
  std::string am_designator = "AM";
  std::string pm_designator = "PM";
  bool designator_first = false;
  /// The user's language as a Windows language identifier (0409 for US English), 0 when the
  /// locale names none the library knows.
  uint16_t language_id = 0;
};

/// Reads the settings of the calling thread's locale; called once, at load.
void LoadRegionalSettings();

/// The settings LoadRegionalSettings read.
const RegionalSettings& LoadedRegionalSettings();

}  // namespace dorvane
