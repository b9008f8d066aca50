// Regional settings from the calling thread's locale through GetLocaleInfoA.
#include "platform/regional_settings.h"

#include <windows.h>

#include <string_view>

namespace dorvane {
namespace {

// Made on first use: the load hook may run before this unit's static objects are constructed.
RegionalSettings& Storage() {
  static RegionalSettings settings;
  return settings;
}

// A failed query returns length 0 and becomes empty text, and the comparisons with "0" and "1" in
// LoadRegionalSettings then yield false. A value longer than the buffer fails in the same way.
std::string LocaleText(LCID locale, LCTYPE item) {
  char buffer[128] = {};
  const int length = GetLocaleInfoA(locale, item, buffer, sizeof buffer);
  return length > 0 ? std::string(buffer) : std::string();
}

/// The short date picture ("dd.MM.yyyy", "M/d/yyyy", with '...' for quoted text) as parts.
std::vector<DatePart> DatePattern(std::string_view picture) {
  std::vector<DatePart> parts;
  auto add_text = [&parts](std::string_view text) {
    // Text that follows text joins the same part, so a quoted word and the separator after it form
    // one.
    if (parts.empty() || parts.back().kind != DatePart::Kind::kText) parts.push_back({});
    parts.back().text += text;
  };
  // Each round takes one run of equal letters or one quoted text: "dd.MM.yyyy" gives a two-digit
  // day, ".", a two-digit month, "." and a four-digit year.
  for (size_t i = 0; i < picture.size();) {
    const char letter = picture[i];
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == letter) ++run;
    if (letter == '\'') {
      const size_t close = picture.find('\'', i + 1);
      // A quote that is never closed takes in the rest of the picture.
      const size_t end = close == std::string_view::npos ? picture.size() : close;
      add_text(picture.substr(i + 1, end - i - 1));
      i = end == picture.size() ? end : end + 1;
      continue;
    }
    if (letter == 'd' && run <= 2) {
      parts.push_back({DatePart::Kind::kDay, static_cast<int>(run), {}});
    } else if (letter == 'M' && run <= 2) {
      parts.push_back({DatePart::Kind::kMonth, static_cast<int>(run), {}});
    } else if (letter == 'y') {
      parts.push_back({DatePart::Kind::kYear, run <= 2 ? 2 : 4, {}});
    } else if (letter != 'd' && letter != 'M' && letter != 'g') {
      add_text(picture.substr(i, run));
    }
    // Moves on even when no branch took the run: "ddd", "MMMM" and "gg" add no part.
    i += run;
  }
  return parts;
}

}  // namespace

void LoadRegionalSettings() {
  const LCID locale = GetThreadLocale();
  RegionalSettings settings;
  settings.short_date = DatePattern(LocaleText(locale, LOCALE_SSHORTDATE));
  settings.time_separator = LocaleText(locale, LOCALE_STIME);
  settings.time_leading_zero = LocaleText(locale, LOCALE_ITLZERO) == "1";
  settings.twelve_hour_clock = LocaleText(locale, LOCALE_ITIME) == "0";
  settings.am_designator = LocaleText(locale, LOCALE_S1159);
  settings.pm_designator = LocaleText(locale, LOCALE_S2359);
  settings.designator_first = LocaleText(locale, LOCALE_ITIMEMARKPOSN) == "1";
  settings.language_id = GetUserDefaultLangID();
  // The settings are built aside and moved in last, so an exception on the way leaves the earlier
  // ones whole.
  Storage() = std::move(settings);
}

const RegionalSettings& LoadedRegionalSettings() {
  // The reference is to the shared object, so a later load changes what its holders see.
  return Storage();
}

}  // namespace dorvane
