// Windows code pages by number: which one is the ANSI code page in use, and decoding 8-bit
// text of any of them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dorvane {

/// The Windows number of the ANSI code page in use (1251 for CP1251, 932 for Shift JIS); 0
/// when it is UTF-8 or has no Windows number.
unsigned AnsiCodePage();

/// 8-bit text of a Windows code page to UTF-16; nothing when the system has no such code page
/// or a byte sequence is not valid in it.
std::optional<std::u16string> DecodeCodePage(std::string_view text, unsigned code_page);

}  // namespace dorvane
