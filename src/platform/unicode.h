// The one UTF-8 / UTF-16 codec of the library and its host. It is strict: an invalid
// sequence becomes U+FFFD (and is reported where the caller asks), never another character.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane {

constexpr char32_t kReplacementCharacter = 0xFFFD;

/// True for the code points UTF-16 reserves for surrogate halves.
constexpr bool IsSurrogate(char32_t code_point) {
  return code_point >= 0xD800 && code_point < 0xE000;
}

/// The length of the UTF-8 sequence a lead byte starts: 1 to 4; 0 for a byte no sequence
/// starts with (a continuation byte, or one UTF-8 never uses).
size_t Utf8SequenceLength(unsigned char lead);

/// The code point that the UTF-16 units are, one unit or a surrogate pair; nothing for any
/// other units.
std::optional<char32_t> CodePointOfUtf16(std::u16string_view units);

/// True when a surrogate half of the UTF-16 text lacks its partner.
bool HasUnpairedSurrogate(std::u16string_view text);

/// Appends one code point as UTF-16, as a surrogate pair beyond the BMP; a surrogate half or
/// a value beyond U+10FFFF becomes U+FFFD.
void AppendUtf16(std::u16string& out, char32_t code_point);

/// Appends one code point as UTF-8; a surrogate half or a value beyond U+10FFFF becomes
/// U+FFFD.
void AppendUtf8(std::string& out, char32_t code_point);

/// UTF-8 to UTF-16. Each byte of an invalid sequence (a stray continuation byte, an overlong
/// form, a surrogate, a value beyond U+10FFFF, a cut sequence) becomes U+FFFD and sets
/// *invalid when given.
std::u16string Utf16FromUtf8(std::string_view text, bool* invalid = nullptr);

/// UTF-16 to UTF-8. A surrogate half without its partner becomes U+FFFD and sets *invalid
/// when given.
std::string Utf8FromUtf16(std::u16string_view text, bool* invalid = nullptr);

}  // namespace dorvane
