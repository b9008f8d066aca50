/*
 * Holds a path as UTF-16 units, the form the wide Windows calls take, so only the 8-bit
 * conversions can lose characters.
 */
#include "platform/native_path.h"

#include "platform/text.h"

namespace dorvane {

NativePath::NativePath(const std::string& ansi) : units_(FromAnsi(ansi)) {}

NativePath NativePath::FromNative(NativeString units) {
  NativePath path;
  path.units_ = std::move(units);
  return path;
}

// The system's wide functions take any UTF-16 text: nothing to convert, nothing lost.
std::optional<NativePath> NativePath::FromTextExactly(std::u16string_view text) {
  return FromNative(std::u16string(text));
}

NativePath NativePath::FromHostText(std::u16string_view text) {
  return FromNative(std::u16string(text));
}

std::u16string NativePath::HostText() const {
  return units_;
}

std::optional<std::u16string> NativePath::ExactText() const {
  return units_;
}

std::string NativePath::MessageText() const {
  // Characters missing from the ANSI code page are replaced, so the result may no longer name the
  // same file.
  return ToAnsi(units_);
}

}  // namespace dorvane
