// A path as the file system takes it: UTF-16 on Windows, whose wide functions reach every name
// a user has; on POSIX the bytes the system calls take, the library's code page.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace dorvane {

#if defined(_WIN32)
using NativeChar = char16_t;
#else
using NativeChar = char;
#endif
using NativeString = std::basic_string<NativeChar>;

class NativePath {
 public:
  NativePath() = default;
  /// 8-bit text of the code page (a setting, a name an archive stores in that form, code that
  /// still holds paths so): the same file the system's 8-bit functions would open.
  NativePath(const std::string& ansi);  // NOLINT(google-explicit-constructor): such text is a path
  NativePath(const char* ansi) : NativePath(std::string(ansi)) {}  // NOLINT: as above

  /// The units as the system takes them.
  static NativePath FromNative(NativeString units);
  /// UTF-16 text as a path only where it converts exactly: always on Windows; on POSIX when
  /// every character has its exact form in the code page.
  static std::optional<NativePath> FromTextExactly(std::u16string_view text);
  /// A path the host gave as UTF-16 text: the text itself on Windows; on POSIX its exact form
  /// in the code page. A character without one raises Error naming the path and the code page,
  /// for its nearest equivalent would name another file.
  static NativePath FromHostText(std::u16string_view text);

  /// The path as UTF-16 text, every character as it is: for the host and for messages.
  std::u16string HostText() const;
  /// The path as UTF-16 text when every unit converts exactly (always on Windows; on POSIX when
  /// its bytes are valid text of the code page): for names stored elsewhere, which must come
  /// back as the same names.
  std::optional<std::u16string> ExactText() const;
  /// The path as the 8-bit text of messages (Error's text): on Windows a character the code
  /// page lacks shows as its nearest equivalent, so this text is read, never opened.
  std::string MessageText() const;

  const NativeString& native() const { return units_; }
  bool empty() const { return units_.empty(); }
  friend bool operator==(const NativePath&, const NativePath&) = default;

 private:
  NativeString units_;
};

}  // namespace dorvane
