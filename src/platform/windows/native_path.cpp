#include "platform/native_path.h"

#include "platform/text.h"

namespace dorvane {

// The system's wide functions take any UTF-16 text: nothing to convert, nothing lost.
NativePath NativePath::FromHostText(std::u16string_view text) {
  return NativePath(std::u16string(text));
}

NativePath NativePath::FromAnsi(std::string_view text) {
  return NativePath(dorvane::FromAnsi(text));
}

std::u16string NativePath::HostText() const {
  return units_;
}

std::string NativePath::MessageText() const {
  return ToAnsi(units_);
}

}  // namespace dorvane
