/*
 * Parses from the left: leading spaces, a sign, then a prefix that decides between hexadecimal and
 * decimal digits. The digit parsers answer nothing for an empty, malformed or too large number,
 * and ParseHostInteger turns that into 0, so its caller cannot tell bad text from a real zero.
 */
#include "bridge/integer_text.h"

#include <optional>

namespace dorvane {
namespace {

std::optional<uint32_t> HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

/// Strips a hexadecimal prefix; true when there was one.
bool StripHexPrefix(std::string_view& text) {
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    return true;
  }
  if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X')) {
    text.remove_prefix(1);
    return true;
  }
  return false;
}

std::optional<uint32_t> ParseHex(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint64_t number = 0;
  for (char c : digits) {
    auto digit = HexDigit(c);
    if (!digit) return std::nullopt;
    number = number * 16 + *digit;
    // Checked after each digit, so number is at most 0xFFFFFFFF before the next step and the
    // 64-bit product cannot wrap, however long the text.
    if (number > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(number);
}

/// The magnitude of a decimal number, at most 2^31 so that -2147483648 still fits.
std::optional<uint64_t> ParseDecimal(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint64_t number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<uint64_t>(c - '0');
    if (number > 2147483648ull) return std::nullopt;
  }
  return number;
}

}  // namespace

int32_t ParseHostInteger(std::string_view text) {
  while (text.starts_with(' ')) text.remove_prefix(1);
  bool negative = false;
  if (text.starts_with('+') || text.starts_with('-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (StripHexPrefix(text)) {
    auto pattern = ParseHex(text);
    if (!pattern) return 0;
    // The digits are a 32-bit two's-complement pattern, negated afterwards for a minus sign.
    uint32_t bits = negative ? 0u - *pattern : *pattern;
    // "$FFFFFFFF" reads as -1, and so does "-$1", whose pattern 1 is negated to 0xFFFFFFFF.
    return static_cast<int32_t>(bits);
  }
  auto magnitude = ParseDecimal(text);
  if (!magnitude) return 0;
  // Negated in 64 bits, because 2147483648 has no positive int32_t form: "-2147483648" is accepted
  // here, while "2147483648" fails the next check and reads as 0.
  if (negative) return static_cast<int32_t>(-static_cast<int64_t>(*magnitude));
  if (*magnitude > INT32_MAX) return 0;
  return static_cast<int32_t>(*magnitude);
}

}  // namespace dorvane
