// How a failure on a named file reads: "<action> file "<full path>". <system message>"; and
// errors naming a path, which reaches the host whole.
#pragma once

#include <string>
#include <string_view>

#include "platform/native_path.h"

namespace dorvane {

/// Raises Error for the action ("Cannot open", "Cannot create", ...) on the file at path,
/// with the system's message for the error number.
[[noreturn]] void RaiseFileError(std::string_view action, const NativePath& path, int error);

/// The same with a reason of the library's own in place of the system's message.
[[noreturn]] void RaiseFileError(std::string_view action, const NativePath& path,
                                 std::string_view reason);

/// Raises Error with the text before, the path as given and the text after. On Windows the
/// host reads the path with every character it has (its 8-bit text shows those the code page
/// lacks as their nearest equivalents); on POSIX the text is the 8-bit text.
[[noreturn]] void RaisePathError(std::string_view before, const NativePath& path,
                                 std::string_view after);

}  // namespace dorvane
