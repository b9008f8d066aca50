// Case of the ASCII letters alone, for names and keywords whose rule is ASCII whatever the
// code page (the locale's own upper-casing is UpperAnsi).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dorvane {

template <class Char>
constexpr bool IsAsciiUpper(Char c) {
  return c >= Char('A') && c <= Char('Z');
}

template <class Char>
constexpr bool IsAsciiLower(Char c) {
  return c >= Char('a') && c <= Char('z');
}

template <class Char>
constexpr bool IsAsciiLetter(Char c) {
  return IsAsciiUpper(c) || IsAsciiLower(c);
}

template <class Char>
constexpr Char AsciiLower(Char c) {
  return IsAsciiUpper(c) ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

template <class Char>
constexpr Char AsciiUpper(Char c) {
  return IsAsciiLower(c) ? static_cast<Char>(c - Char('a') + Char('A')) : c;
}

template <class Char>
std::basic_string<Char> AsciiLowered(std::basic_string_view<Char> text) {
  std::basic_string<Char> out(text);
  for (Char& c : out) c = AsciiLower(c);
  return out;
}

template <class Char>
std::basic_string<Char> AsciiUppered(std::basic_string_view<Char> text) {
  std::basic_string<Char> out(text);
  for (Char& c : out) c = AsciiUpper(c);
  return out;
}

/// True when the texts are equal but for the case of ASCII letters.
template <class Char>
constexpr bool EqualsIgnoringAsciiCase(std::basic_string_view<Char> a,
                                       std::basic_string_view<Char> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

/// True when the text ends with the suffix but for the case of ASCII letters.
template <class Char>
constexpr bool EndsWithIgnoringAsciiCase(std::basic_string_view<Char> text,
                                         std::basic_string_view<Char> suffix) {
  return text.size() >= suffix.size() &&
         EqualsIgnoringAsciiCase(text.substr(text.size() - suffix.size()), suffix);
}

inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return EqualsIgnoringAsciiCase<char>(a, b);
}

inline bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  return EqualsIgnoringAsciiCase<char16_t>(a, b);
}

inline bool EndsWithIgnoringAsciiCase(std::string_view text, std::string_view suffix) {
  return EndsWithIgnoringAsciiCase<char>(text, suffix);
}

inline bool EndsWithIgnoringAsciiCase(std::u16string_view text, std::u16string_view suffix) {
  return EndsWithIgnoringAsciiCase<char16_t>(text, suffix);
}

inline std::string AsciiLowered(std::string_view text) {
  return AsciiLowered<char>(text);
}

inline std::string AsciiUppered(std::string_view text) {
  return AsciiUppered<char>(text);
}

}  // namespace dorvane
