// Upper-case hexadecimal digits, the form of every hexadecimal text the library writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dorvane {

/// Appends the low digits * 4 bits of value as that many hexadecimal digits, leading zeros
/// kept; to 8-bit or UTF-16 text alike.
template <class Char>
void AppendHex(std::basic_string<Char>& out, uint64_t value, int digits) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out += static_cast<Char>(kDigits[(value >> shift) & 0xF]);
  }
}

/// Appends each byte as two hexadecimal digits.
template <class Char>
void AppendHexBytes(std::basic_string<Char>& out, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) AppendHex(out, bytes[i], 2);
}

}  // namespace dorvane
