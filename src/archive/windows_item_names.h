// The names Windows cannot give a file or directory as they stand: an item of such a name is
// never opened there (a device name opens the device), it is skipped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dorvane {

/// Why Windows cannot create a file or directory named part (one part of a stored path,
/// without separators), or nothing when it can:
/// - a device name: CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0 to COM9 and LPT0 to LPT9 (also
///   with a superscript 1, 2 or 3), in any case, alone or before an extension ("nul.txt");
/// - a name ending in a dot or a space, which Windows would silently shorten;
/// - a colon (an alternate data stream), a control character or one of < > " | ? *, or the
///   engine's stand-in for such a character from an archive made elsewhere, U+F000 to U+F0FF;
/// - text that is not UTF-16 (an unpaired surrogate), which no Windows name can spell.
std::optional<std::string> WindowsNameProblem(std::u16string_view part);

}  // namespace dorvane
