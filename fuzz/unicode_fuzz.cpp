// Fuzz target: the UTF-8 / UTF-16 codec on any bytes, read once as UTF-8 and once as UTF-16
// units. Decoding gives only whole characters (U+FFFD for what was broken), and text that
// decoded cleanly, or any text encoded back, survives a second round unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  bool invalid = false;
  const std::u16string decoded = dorvane::Utf16FromUtf8(bytes, &invalid);
  if (dorvane::HasUnpairedSurrogate(decoded)) std::abort();
  const std::string encoded = dorvane::Utf8FromUtf16(decoded);
  if (!invalid && encoded != bytes) std::abort();  // valid UTF-8 comes back byte for byte
  bool again_invalid = false;
  if (dorvane::Utf16FromUtf8(encoded, &again_invalid) != decoded || again_invalid) std::abort();

  std::u16string units(size / 2, u'\0');
  std::memcpy(units.data(), data, units.size() * 2);
  bool lone_half = false;
  const std::string narrow = dorvane::Utf8FromUtf16(units, &lone_half);
  if (lone_half != dorvane::HasUnpairedSurrogate(units)) std::abort();
  bool narrow_invalid = false;
  const std::u16string wide = dorvane::Utf16FromUtf8(narrow, &narrow_invalid);
  if (narrow_invalid || (!lone_half && wide != units)) std::abort();
  return 0;
}
