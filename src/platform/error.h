// Errors raised inside the library. The bridge turns them into the host-visible failure.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace dorvane {

/// An error whose text is shown to the host. The text is 8-bit, in the library's code page
/// (it may carry paths), and is converted to UTF-16 at the boundary.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& text) : std::runtime_error(text) {}
};

/// An error whose text is UTF-16 from the start, because it quotes text the code page cannot
/// hold. Its 8-bit text keeps ASCII and marks everything else with "?", unless given.
class WideTextError : public Error {
 public:
  explicit WideTextError(std::u16string text) : Error(AsciiOf(text)), text_(std::move(text)) {}
  /// The host's text, and the 8-bit text that code inside the library reads.
  WideTextError(std::u16string text, const std::string& eight_bit_text)
      : Error(eight_bit_text), text_(std::move(text)) {}
  const std::u16string& wide_text() const { return text_; }

 private:
  static std::string AsciiOf(const std::u16string& text) {
    std::string ascii;
    for (char16_t unit : text) ascii += unit < 0x80 ? static_cast<char>(unit) : '?';
    return ascii;
  }
  std::u16string text_;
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
