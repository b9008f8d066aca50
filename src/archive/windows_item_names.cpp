/*
 * A single path part is checked against Windows' naming rules, and the first rule it breaks gives
 * the reason returned. Characters are looked at first, then surrogate pairing, the last character
 * and finally device names, so a part that breaks several rules is reported for the earliest.
 */
#include "archive/windows_item_names.h"

#include <array>

#include "platform/ascii.h"
#include "platform/unicode.h"

namespace dorvane {
namespace {

bool IsPortDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || c == u'\u00B9' || c == u'\u00B2' || c == u'\u00B3';
}

/// Windows reads a device in the part before the first dot, trailing spaces dropped.
bool IsDeviceName(std::u16string_view part) {
  // Without a dot the whole part is taken. "NUL .txt" gives "NUL " and, once its space is dropped,
  // matches the device.
  std::u16string_view base = part.substr(0, part.find(u'.'));
  while (!base.empty() && base.back() == u' ') base.remove_suffix(1);
  constexpr std::array<std::u16string_view, 6> kDevices = {u"CON", u"PRN",    u"AUX",
                                                           u"NUL", u"CONIN$", u"CONOUT$"};
  for (std::u16string_view device : kDevices) {
    if (EqualsIgnoringAsciiCase(base, device)) return true;
  }
  // The exact length keeps "COM10" and "COM" from counting as ports, and makes reading base[3]
  // valid.
  if (base.size() != 4 || !IsPortDigit(base[3])) return false;
  const std::u16string_view port = base.substr(0, 3);
  return EqualsIgnoringAsciiCase(port, u"COM") || EqualsIgnoringAsciiCase(port, u"LPT");
}

bool IsForbiddenCharacter(char16_t c) {
  return c < 0x20 || std::u16string_view(u":<>\"|?*").find(c) != std::u16string_view::npos ||
         (c >= 0xF000 && c <= 0xF0FF);
}

}  // namespace

std::optional<std::string> WindowsNameProblem(std::u16string_view part) {
  for (char16_t c : part) {
    if (IsForbiddenCharacter(c)) return "a character Windows names cannot hold";
  }
  if (HasUnpairedSurrogate(part)) return "a name that cannot be represented";
  // An empty part has no last character to read, so it skips this test and goes on to be accepted.
  if (!part.empty() && (part.back() == u'.' || part.back() == u' ')) {
    return "a name ending in a dot or a space";
  }
  if (IsDeviceName(part)) return "a Windows device name";
  return std::nullopt;
}

}  // namespace dorvane
