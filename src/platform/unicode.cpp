/*
 * Converts text between UTF-8 and UTF-16 one code point at a time. The decoding loops assemble a
 * code point, put U+FFFD where the input is invalid, and leave the encoding to AppendUtf16 or
 * AppendUtf8. They set *invalid but never clear it, so the caller must initialise it.
 */
#include "platform/unicode.h"

#include <cstddef>
#include <cstdint>

namespace dorvane {
namespace {

constexpr char32_t kLastCodePoint = 0x10FFFF;

bool IsScalarValue(char32_t code_point) {
  return code_point <= kLastCodePoint && !IsSurrogate(code_point);
}

}  // namespace

size_t Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

std::optional<char32_t> CodePointOfUtf16(std::u16string_view units) {
  if (units.size() == 1 && !IsSurrogate(units[0])) return units[0];
  if (units.size() == 2 && units[0] >= 0xD800 && units[0] < 0xDC00 && units[1] >= 0xDC00 &&
      units[1] < 0xE000) {
    // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return 0x10000 + ((char32_t{units[0]} - 0xD800) << 10) + (units[1] - 0xDC00);
  }
  return std::nullopt;
}

bool HasUnpairedSurrogate(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    // A low half met here has no high half before it, since pairs are skipped whole below.
    if (text[i] >= 0xDC00 && text[i] < 0xE000) return true;
    if (text[i] >= 0xD800 && text[i] < 0xDC00) {
      if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] >= 0xE000) return true;
      ++i;
    }
  }
  return false;
}

void AppendUtf16(std::u16string& out, char32_t code_point) {
  if (!IsScalarValue(code_point)) code_point = kReplacementCharacter;
  if (code_point < 0x10000) {
    out += static_cast<char16_t>(code_point);
    return;
  }
  // Less 0x10000, at most 20 bits remain, ten for each half: 0x1F600 becomes 0xF600, then D83D and
  // DE00.
  code_point -= 0x10000;
  out += static_cast<char16_t>(0xD800 + (code_point >> 10));
  out += static_cast<char16_t>(0xDC00 + (code_point & 0x3FF));
}

void AppendUtf8(std::string& out, char32_t code_point) {
  if (!IsScalarValue(code_point)) code_point = kReplacementCharacter;
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    // U+20AC splits into 4, 6 and 6 bits, 0x2, 0x02 and 0x2C, giving E2 82 AC.
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

std::u16string Utf16FromUtf8(std::string_view text, bool* invalid) {
  // The smallest code point that needs each length, indexed by length; a lower result is an
  // overlong form: E0 80 AF decodes to 0x2F, below 0x800.
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = Utf8SequenceLength(lead);
    char32_t code_point = length == 1   ? lead
                          : length == 2 ? lead & 0x1F
                          : length == 3 ? lead & 0x0F
                                        : lead & 0x07;
    // Checked before the loop so that text[i + k] stays inside the text; length 0 fails as well.
    bool valid = length != 0 && length <= text.size() - i;
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      code_point = (code_point << 6) | (next & 0x3F);
    }
    if (!valid || code_point < kSmallest[length] || !IsScalarValue(code_point)) {
      if (invalid != nullptr) *invalid = true;
      out += static_cast<char16_t>(kReplacementCharacter);
      // Only the lead is passed over, so the bytes after it are tried afresh: ED A0 80, a
      // surrogate, gives three U+FFFD.
      ++i;
      continue;
    }
    AppendUtf16(out, code_point);
    i += length;
  }
  return out;
}

std::string Utf8FromUtf16(std::u16string_view text, bool* invalid) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t code_point = text[i];
    if (code_point >= 0xD800 && code_point < 0xDC00 && i + 1 < text.size() &&
        text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // The ++i consumes the low half, so the loop does not meet it again as an unpaired one.
      code_point = 0x10000 + ((code_point - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (IsSurrogate(code_point)) {
      if (invalid != nullptr) *invalid = true;
      code_point = kReplacementCharacter;
    }
    AppendUtf8(out, code_point);
  }
  return out;
}

}  // namespace dorvane
