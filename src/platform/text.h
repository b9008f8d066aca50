// Conversion between UTF-16 text and the 8-bit text of the library's code page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dorvane {

/// UTF-16 to 8-bit text. A character the code page lacks becomes its nearest equivalent, else
/// "?". Zero units inside the text are converted like any other.
std::string ToAnsi(std::u16string_view text);

/// 8-bit text to UTF-16. Bytes that are not valid in the code page become U+FFFD.
std::u16string FromAnsi(std::string_view text);

/// UTF-16 to 8-bit text only where every character has its exact form in the code page (and
/// converts back to itself); nothing otherwise. For paths and names, where a nearest
/// equivalent would name another file.
std::optional<std::string> ToAnsiExact(std::u16string_view text);

/// 8-bit text to UTF-16 only where every byte sequence is valid in the code page.
std::optional<std::u16string> FromAnsiExact(std::string_view text);

/// Where the code page comes from, for messages: the setting that chose it, or the system's
/// default that the setting could replace.
std::string CodePageOrigin();

/// The locale's upper-casing of 8-bit text (a to z become A to Z; other letters as the code
/// page defines).
std::string UpperAnsi(std::string_view text);

/// The name of the code page in use (for example "UTF-8" or "CP1251").
std::string CodePageName();

}  // namespace dorvane
