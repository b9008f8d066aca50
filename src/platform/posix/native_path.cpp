#include "platform/native_path.h"

#include <optional>

#include "platform/error.h"
#include "platform/text.h"

namespace dorvane {

NativePath NativePath::FromHostText(std::u16string_view text) {
  if (std::optional<std::string> exact = ToAnsiExact(text)) return NativePath(*std::move(exact));
  throw WideTextError(u"Cannot use the path \"" + std::u16string(text) + u"\": code page " +
                      dorvane::FromAnsi(CodePageName()) + u" (" +
                      dorvane::FromAnsi(CodePageOrigin()) +
                      u") has no exact form of some of its characters");
}

NativePath NativePath::FromAnsi(std::string_view text) {
  return NativePath(std::string(text));
}

std::u16string NativePath::HostText() const {
  return dorvane::FromAnsi(units_);
}

std::string NativePath::MessageText() const {
  return units_;
}

}  // namespace dorvane
