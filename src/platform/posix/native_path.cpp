/*
 * Keeps a path as 8-bit units and converts it to and from UTF-16 through the code page.
 * FromTextExactly and ExactText answer nullopt when no exact conversion exists. FromHostText
 * builds on the first and throws instead, naming the code page and its origin.
 */
#include "platform/native_path.h"

#include <optional>

#include "platform/error.h"
#include "platform/text.h"

namespace dorvane {

NativePath::NativePath(const std::string& ansi) : units_(ansi) {}

NativePath NativePath::FromNative(NativeString units) {
  NativePath path;
  path.units_ = std::move(units);
  return path;
}

std::optional<NativePath> NativePath::FromTextExactly(std::u16string_view text) {
  std::optional<std::string> exact = ToAnsiExact(text);
  if (!exact) return std::nullopt;
  return FromNative(*std::move(exact));
}

NativePath NativePath::FromHostText(std::u16string_view text) {
  if (std::optional<NativePath> exact = FromTextExactly(text)) return *std::move(exact);
  throw WideTextError(u"Cannot use the path \"" + std::u16string(text) + u"\": code page " +
                      FromAnsi(CodePageName()) + u" (" + FromAnsi(CodePageOrigin()) +
                      u") has no exact form of some of its characters");
}

std::u16string NativePath::HostText() const {
  // Bytes the code page cannot decode become U+FFFD here, so this text may not convert back to the
  // same path.
  return FromAnsi(units_);
}

std::optional<std::u16string> NativePath::ExactText() const {
  return FromAnsiExact(units_);
}

std::string NativePath::MessageText() const {
  return units_;
}

}  // namespace dorvane
