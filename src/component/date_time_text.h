// Date-times as days since 30 December 1899 with the time of day as the fraction, and their
// text in the form the regional settings give.
#pragma once

#include <optional>
#include <string>

#include "platform/regional_settings.h"

namespace dorvane {

using DateTime = double;

/// The date-time of a calendar date and time of day; nothing when a field is out of range.
std::optional<DateTime> EncodeDateTime(int year, int month, int day, int hour, int minute,
                                       int second);

/// The date in the short date pattern, then, unless the time is exactly midnight, a space and
/// the time with the settings' separator, leading zero, clock and designator.
std::string DateTimeText(DateTime value, const RegionalSettings& settings);

}  // namespace dorvane
