// Native paths as the system's wide functions take them.
#pragma once

#include "platform/native_path.h"

namespace dorvane {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");

inline const wchar_t* WidePath(const NativePath& path) {
  return reinterpret_cast<const wchar_t*>(path.native().c_str());
}

inline const wchar_t* WideUnits(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

}  // namespace dorvane
