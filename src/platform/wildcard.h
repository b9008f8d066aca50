// The one matcher of names against masks in which "*" and "?" are the wildcards.
#pragma once

#include <string_view>

namespace dorvane {

/// How letters of a mask meet letters of a name.
enum class LetterCase { kExact, kAsciiEither };

/// True when the whole name matches the mask: "*" any run of characters (none too), "?" any
/// one character, every other character itself under the case rule. For 8-bit names and for
/// UTF-16 ones (the native names of Windows).
bool WildcardMatch(std::string_view mask, std::string_view name, LetterCase letter_case);
bool WildcardMatch(std::u16string_view mask, std::u16string_view name, LetterCase letter_case);

}  // namespace dorvane
