// Regional settings from the LC_TIME part of the calling thread's locale. The date pattern
// comes from D_FMT and the clock from T_FMT (T_FMT_AMPM where T_FMT uses %r): the conversions
// they hold tell the order, separators and widths the settings need.
#include "platform/regional_settings.h"

#include <langinfo.h>
#include <locale.h>

#include <string_view>

namespace dorvane {
namespace {

// Made on first use: the load hook may run before this unit's static objects are constructed.
RegionalSettings& Storage() {
  static RegionalSettings settings;
  return settings;
}

/// A copy of the calling thread's locale (the global one when the thread has none of its own),
/// freed when the object goes.
class ThreadLocaleCopy {
 public:
  ThreadLocaleCopy() : locale_(duplocale(uselocale(static_cast<locale_t>(0)))) {}
  ThreadLocaleCopy(const ThreadLocaleCopy&) = delete;
  ThreadLocaleCopy& operator=(const ThreadLocaleCopy&) = delete;
  ~ThreadLocaleCopy() {
    if (locale_ != static_cast<locale_t>(0)) freelocale(locale_);
  }
  std::string Item(nl_item item) const {
    if (locale_ == static_cast<locale_t>(0)) return {};
    const char* text = nl_langinfo_l(item, locale_);
    return text != nullptr ? text : "";
  }

 private:
  locale_t locale_;
};

/// One conversion of a strftime format, or a run of literal text.
struct FormatPiece {
  char conversion = 0;  // 0 for literal text
  bool no_padding = false;
  std::string text;
};

/// Splits a strftime format into conversions and literal text, after expanding the
/// conversions that stand for others (%D, %F, %T, %R, and %r as expansion_of_r gives it).
std::vector<FormatPiece> SplitFormat(std::string_view format, std::string_view expansion_of_r) {
  std::string expanded;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 == format.size()) {
      expanded += format[i];
      continue;
    }
    const char next = format[++i];
    switch (next) {
      case 'D':
        expanded += "%m/%d/%y";
        break;
      case 'F':
        expanded += "%Y-%m-%d";
        break;
      case 'T':
        expanded += "%H:%M:%S";
        break;
      case 'R':
        expanded += "%H:%M";
        break;
      case 'r':
        expanded += expansion_of_r;
        break;
      default:
        expanded += '%';
        expanded += next;
    }
  }
  std::vector<FormatPiece> pieces;
  auto add_text = [&pieces](std::string_view text) {
    if (pieces.empty() || pieces.back().conversion != 0) pieces.emplace_back();
    pieces.back().text += text;
  };
  for (size_t i = 0; i < expanded.size(); ++i) {
    if (expanded[i] != '%') {
      add_text(std::string_view(&expanded[i], 1));
      continue;
    }
    FormatPiece piece;
    // glibc's flags and the E and O modifiers come between "%" and the conversion.
    while (i + 1 < expanded.size() &&
           std::string_view("-_0^#EO").find(expanded[i + 1]) != std::string_view::npos) {
      if (expanded[++i] == '-') piece.no_padding = true;
    }
    if (i + 1 == expanded.size()) break;
    piece.conversion = expanded[++i];
    if (piece.conversion == '%') {
      add_text("%");
    } else if (piece.conversion == 'n') {
      add_text("\n");
    } else if (piece.conversion == 't') {
      add_text("\t");
    } else {
      pieces.push_back(piece);
    }
  }
  return pieces;
}

std::vector<DatePart> DatePattern(std::string_view d_fmt) {
  std::vector<DatePart> parts;
  for (const FormatPiece& piece : SplitFormat(d_fmt, "")) {
    const int two = piece.no_padding ? 1 : 2;
    switch (piece.conversion) {
      case 0:
        parts.push_back({DatePart::Kind::kText, 0, piece.text});
        break;
      case 'd':
        parts.push_back({DatePart::Kind::kDay, two, {}});
        break;
      case 'e':
        parts.push_back({DatePart::Kind::kDay, 1, {}});
        break;
      case 'm':
        parts.push_back({DatePart::Kind::kMonth, two, {}});
        break;
      case 'Y':
        parts.push_back({DatePart::Kind::kYear, 4, {}});
        break;
      case 'y':
        parts.push_back({DatePart::Kind::kYear, 2, {}});
        break;
      default:
        break;  // names of days and months have no place in a numeric short date
    }
  }
  return parts;
}

/// The clock rules of a time format: the first hour conversion decides the clock and the
/// leading zero, the text after it the separator, and where %p stands the designator's place.
void ApplyTimeFormat(std::string_view t_fmt, std::string_view t_fmt_ampm,
                     RegionalSettings& settings) {
  const std::string_view expansion_of_r = t_fmt_ampm.empty() ? "%I:%M:%S %p" : t_fmt_ampm;
  const std::vector<FormatPiece> pieces = SplitFormat(t_fmt, expansion_of_r);
  bool hour_seen = false;
  for (size_t i = 0; i < pieces.size() && !hour_seen; ++i) {
    const char conversion = pieces[i].conversion;
    if (conversion == 'p' || conversion == 'P') settings.designator_first = true;
    if (conversion != 'H' && conversion != 'I' && conversion != 'k' && conversion != 'l') continue;
    hour_seen = true;
    settings.twelve_hour_clock = conversion == 'I' || conversion == 'l';
    settings.time_leading_zero = (conversion == 'H' || conversion == 'I') && !pieces[i].no_padding;
    if (i + 1 < pieces.size() && pieces[i + 1].conversion == 0 && !pieces[i + 1].text.empty()) {
      settings.time_separator = pieces[i + 1].text;
    }
  }
  if (!settings.twelve_hour_clock) settings.designator_first = false;
}

/// The Windows language identifier of a locale name such as "ru_RU.UTF-8", for the locales
/// whose executables commonly carry localised version resources.
uint16_t LanguageIdOf(std::string_view name) {
  struct Language {
    std::string_view prefix;
    uint16_t id;
  };
  // Longer prefixes first: a country-specific entry wins over the language's default.
  static constexpr Language kLanguages[] = {
      {"en_GB", 0x0809}, {"pt_PT", 0x0816}, {"zh_TW", 0x0404}, {"en", 0x0409}, {"ru", 0x0419},
      {"uk", 0x0422},    {"be", 0x0423},    {"kk", 0x043F},    {"de", 0x0407}, {"fr", 0x040C},
      {"es", 0x0C0A},    {"it", 0x0410},    {"pl", 0x0415},    {"cs", 0x0405}, {"tr", 0x041F},
      {"pt", 0x0416},    {"ja", 0x0411},    {"ko", 0x0412},    {"zh", 0x0804},
  };
  for (const Language& language : kLanguages) {
    if (!name.starts_with(language.prefix)) continue;
    const std::string_view rest = name.substr(language.prefix.size());
    if (rest.empty() || rest.front() == '_' || rest.front() == '.' || rest.front() == '@') {
      return language.id;
    }
  }
  return 0;
}

}  // namespace

void LoadRegionalSettings() {
  const ThreadLocaleCopy locale;
  RegionalSettings settings;
  settings.short_date = DatePattern(locale.Item(D_FMT));
  ApplyTimeFormat(locale.Item(T_FMT), locale.Item(T_FMT_AMPM), settings);
  settings.am_designator = locale.Item(AM_STR);
  settings.pm_designator = locale.Item(PM_STR);
#ifdef NL_LOCALE_NAME
  settings.language_id = LanguageIdOf(locale.Item(NL_LOCALE_NAME(LC_MESSAGES)));
#endif
  Storage() = std::move(settings);
}

const RegionalSettings& LoadedRegionalSettings() {
  return Storage();
}

}  // namespace dorvane
