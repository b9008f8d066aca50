/*
 * Turns calendar fields into a day-based number and such a number into regional text. A DateTime
 * counts days from 30 December 1899, with the time of day as a fraction, while the calendar
 * routines count from 1970, so both public functions shift by the same constant. DateTimeText
 * splits the number into a day and milliseconds, then formats the date and, unless it is midnight,
 * the time.
 */
#include "component/date_time_text.h"

#include <cmath>
#include <cstdint>

namespace dorvane {
namespace {

// 30 December 1899, day 0 of a date-time, counted from 1 January 1970.
constexpr int64_t kDayZeroFromUnixEpoch = -25569;
constexpr int64_t kMillisecondsPerDay = 86'400'000;

struct CivilDate {
  int64_t year;
  int month;
  int day;
};

// Days from 1 January 1970 and back, in the proleptic Gregorian calendar (the era-based
// algorithm: 400-year cycles of 146097 days beginning on 1 March).
int64_t DaysFromCivil(int64_t year, int month, int day) {
  // January and February count as the end of the previous year, which puts the leap day last: 29
  // February 2024 belongs to year 2023 here.
  year -= month <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down: year -1
  // falls in era -1, not 0.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 0, 31, 61 and
  // so on.
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

CivilDate CivilFromDays(int64_t days) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  // Leap days are taken out before dividing by 365. Day 1460 of an era, a 29 February, gives 1459
  // / 365 = 3; undivided by this correction it would already count as year 4.
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t month_index = (5 * day_of_year + 2) / 153;
  const int day = static_cast<int>(day_of_year - (153 * month_index + 2) / 5 + 1);
  const int month = static_cast<int>(month_index < 10 ? month_index + 3 : month_index - 9);
  // January and February return to the civil year they were moved out of.
  return {year_of_era + era * 400 + (month <= 2), month, day};
}

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month indexes the array, so it must be 1 to 12; EncodeDateTime tests that first.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

std::string Digits(int64_t number, int width) {
  std::string text = std::to_string(number);
  // Pads but never cuts: width 2 turns 7 into "07" and leaves 123 as it is.
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), '0');
  return text;
}

std::string DateText(const CivilDate& date, const std::vector<DatePart>& pattern) {
  // Used when the settings carry no date pattern; 5 March 2024 then reads "05.03.2024".
  static const std::vector<DatePart> kFallback = {{DatePart::Kind::kDay, 2, {}},
                                                  {DatePart::Kind::kText, 0, "."},
                                                  {DatePart::Kind::kMonth, 2, {}},
                                                  {DatePart::Kind::kText, 0, "."},
                                                  {DatePart::Kind::kYear, 4, {}}};
  std::string text;
  for (const DatePart& part : pattern.empty() ? kFallback : pattern) {
    switch (part.kind) {
      case DatePart::Kind::kText:
        text += part.text;
        break;
      case DatePart::Kind::kDay:
        text += Digits(date.day, part.width);
        break;
      case DatePart::Kind::kMonth:
        text += Digits(date.month, part.width);
        break;
      case DatePart::Kind::kYear:
        // Width 2 keeps the last two digits, 2024 as "24"; other widths give at least four.
        text += part.width == 2 ? Digits(date.year % 100, 2) : Digits(date.year, 4);
        break;
    }
  }
  return text;
}

std::string TimeText(int hour, int minute, int second, const RegionalSettings& settings) {
  const std::string* designator = nullptr;
  if (settings.twelve_hour_clock) {
    // Chosen before the hour is reduced, since 13 becomes 1 and the half of the day is lost. Hour
    // 0 shows as 12 with the morning designator.
    designator = hour < 12 ? &settings.am_designator : &settings.pm_designator;
    hour %= 12;
    if (hour == 0) hour = 12;
  }
  const std::string& separator = settings.time_separator;
  std::string time = Digits(hour, settings.time_leading_zero ? 2 : 1) + separator +
                     Digits(minute, 2) + separator + Digits(second, 2);
  if (designator == nullptr) return time;
  return settings.designator_first ? *designator + " " + time : time + " " + *designator;
}

}  // namespace

std::optional<DateTime> EncodeDateTime(int year, int month, int day, int hour, int minute,
                                       int second) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59) {
    return std::nullopt;
  }
  const int64_t days = DaysFromCivil(year, month, day) - kDayZeroFromUnixEpoch;
  // The time is added forward even for negative days: 06:00 on 29 December 1899 is -1 + 0.25 =
  // -0.75. DateTimeText undoes this with floor.
  return static_cast<double>(days) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

std::string DateTimeText(DateTime value, const RegionalSettings& settings) {
  // NaN and infinities also end up as day 0, because converting them to an integer below would be
  // undefined.
  if (!std::isfinite(value) || std::fabs(value) > 1e7) value = 0;  // far outside any calendar
  // Whole milliseconds, as the time of day is kept, so that 0.5 of a day is exactly noon.
  int64_t days = static_cast<int64_t>(std::floor(value));
  int64_t milliseconds = std::llround((value - static_cast<double>(days)) * kMillisecondsPerDay);
  // Rounding can reach a full day: 0.999999999999 gives 86,400,000 milliseconds, which must become
  // midnight of the next day rather than hour 24.
  if (milliseconds >= kMillisecondsPerDay) {
    ++days;
    milliseconds -= kMillisecondsPerDay;
  }
  std::string text = DateText(CivilFromDays(days + kDayZeroFromUnixEpoch), settings.short_date);
  const int64_t seconds_of_day = milliseconds / 1000;
  // Fractions of a second are dropped, so a time less than one second after midnight also shows
  // the date alone.
  if (seconds_of_day == 0) return text;
  const int hour = static_cast<int>(seconds_of_day / 3600);
  const int minute = static_cast<int>(seconds_of_day / 60 % 60);
  const int second = static_cast<int>(seconds_of_day % 60);
  return text + " " + TimeText(hour, minute, second, settings);
}

}  // namespace dorvane
