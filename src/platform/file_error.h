// How a failure on a named file reads: "<action> file "<full path>". <system message>".
#pragma once

#include <string>
#include <string_view>

namespace dorvane {

/// Raises Error for the action ("Cannot open", "Cannot create", ...) on the file at path,
/// with the system's message for the error number.
[[noreturn]] void RaiseFileError(std::string_view action, const std::string& path, int error);

/// The same with a reason of the library's own in place of the system's message.
[[noreturn]] void RaiseFileError(std::string_view action, const std::string& path,
                                 std::string_view reason);

}  // namespace dorvane
