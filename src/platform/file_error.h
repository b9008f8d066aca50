// How a failure on a named file reads: "<action> file "<full path>". <system message>".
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

}  // namespace dorvane
