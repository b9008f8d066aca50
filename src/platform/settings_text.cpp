/*
 * Turns configuration text into a map of settings. ParseSettingsText cuts the text into lines and
 * hands each to TakeLine, which stores one pair or skips the line. Keys pass through SettingKey,
 * so a lookup must fold its name the same way to find them.
 */
#include "platform/settings_file.h"

#include "platform/ascii.h"
namespace dorvane {
namespace {

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

void TakeLine(std::string_view line, std::map<std::string, std::string>& settings) {
  line = Trimmed(line);
  if (line.empty() || line.front() == '#' || line.front() == ';') return;
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return;
  const std::string_view name = Trimmed(line.substr(0, equals));
  if (name.empty()) return;
  // Only the first "=" separates, so "mask = a=b" stores "a=b"; an empty value is stored too.
  settings[SettingKey(name)] = std::string(Trimmed(line.substr(equals + 1)));
}

}  // namespace

std::map<std::string, std::string> ParseSettingsText(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  std::map<std::string, std::string> settings;
  while (!text.empty()) {
    // CR LF ends a line at the CR and then gives an empty line, which TakeLine skips.
    const auto end = text.find_first_of("\r\n");
    TakeLine(text.substr(0, end), settings);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return settings;
}

std::string SettingKey(std::string_view name) {
  return AsciiLowered(name);
}

std::string SettingEnvironmentName(std::string_view name) {
  return "DORVANE_" + AsciiUppered(name);
}

}  // namespace dorvane
