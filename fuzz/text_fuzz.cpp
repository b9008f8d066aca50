// Fuzz target: 8-bit and UTF-16 text of any content through the conversions. The first byte
// picks the thread's locale: UTF-8 or code page 1251. The exact conversions must agree with
// the lossy ones wherever they answer.
#include <clocale>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/text.h"

namespace {

locale_t LocaleFor(uint8_t selector) {
  static const locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", locale_t{});
  static const locale_t cp1251 = newlocale(LC_ALL_MASK, "ru_RU.CP1251", locale_t{});
  const locale_t chosen = (selector & 1) ? cp1251 : utf8;
  return chosen != locale_t{} ? chosen : LC_GLOBAL_LOCALE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const locale_t previous = uselocale(LocaleFor(data[0]));
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::u16string units((size - 1) / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
  }
  const std::u16string wide = dorvane::FromAnsi(bytes);
  const std::string narrow = dorvane::ToAnsi(units);
  const std::string upper = dorvane::UpperAnsi(bytes);
  // A single-byte code page upper-cases byte for byte.
  if (dorvane::CodePageName() == "CP1251" && upper.size() != bytes.size()) std::abort();
  // Each byte gives at most one character.
  if (wide.size() > bytes.size() * 2) std::abort();
  (void)narrow;
  // An exact conversion is one that comes back as it was; where it exists the lossy one
  // agrees with it.
  if (const auto exact = dorvane::ToAnsiExact(units)) {
    if (dorvane::FromAnsi(*exact) != units || *exact != narrow) std::abort();
  }
  if (const auto exact = dorvane::FromAnsiExact(bytes)) {
    if (*exact != wide) std::abort();
  }
  uselocale(previous);
  return 0;
}
