// Errors raised inside the library. The bridge turns them into the host-visible failure.
#pragma once

#include <stdexcept>
#include <string>

namespace dorvane {

/// An error whose text is shown to the host. The text is 8-bit, in the library's code page
/// (it may carry paths), and is converted to UTF-16 at the boundary.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& text) : std::runtime_error(text) {}
};

/// The operating system's message for an error number (errno on POSIX, GetLastError on
/// Windows), in the library's code page.
std::string SystemErrorText(int code);

/// The error number of the calling thread's last failed system call.
int LastSystemError();

/// The system's error numbers for a directory standing where a file must go, and for a file
/// the caller may not write.
int DirectoryInTheWayError();
int AccessDeniedError();

}  // namespace dorvane
