// Native paths as the system's wide functions take them.
#pragma once

#include <windows.h>

#include <string>

#include "platform/native_path.h"

namespace dorvane {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");

inline const wchar_t* WidePath(const NativePath& path) {
  return reinterpret_cast<const wchar_t*>(path.native().c_str());
}

inline const wchar_t* WideUnits(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

/// The full path of the file a loaded module came from, whatever its name; empty when the
/// system cannot tell.
inline NativePath ModuleFilePath(HMODULE module) {
  std::u16string path(MAX_PATH, u'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, reinterpret_cast<wchar_t*>(path.data()),
                                            static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) return NativePath::FromNative(path.substr(0, length));
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);  // cut short: the answer is the buffer's size
  }
}

}  // namespace dorvane
