#include <windows.h>

#include <vector>

#include "platform/path_parts.h"
#include "platform/settings_file.h"
#include "platform/unicode.h"
#include "platform/windows/wide_path.h"

namespace dorvane {

// Text settings keep the system's own 8-bit form of the value (the cipher key's bytes are
// those of the ANSI code page, as they have always been).
std::optional<std::string> EnvironmentValue(const std::string& name) {
  std::vector<char> value(256);
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableA(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) return std::string(value.data(), length);
    value.resize(length);  // the answer is the size needed, terminating zero included
  }
}

std::optional<NativePath> EnvironmentPath(const std::string& name) {
  // The name is ASCII (DORVANE_ and a setting's name); the value is taken in UTF-16, since
  // the 8-bit form would turn a character beyond the ANSI code page into a look-alike.
  const std::u16string wide_name(name.begin(), name.end());
  std::u16string value(256, u'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(WideUnits(wide_name), reinterpret_cast<wchar_t*>(value.data()),
                                static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return NativePath();
    }
    if (length < value.size()) return NativePath::FromNative(value.substr(0, length));
    value.resize(length);  // the answer is the size needed, terminating zero included
  }
}

NativePath SettingsFilePath(const std::string& value, bool marked_utf8) {
  if (marked_utf8) {
    bool invalid = false;
    std::u16string text = Utf16FromUtf8(value, &invalid);
    if (!invalid) return NativePath::FromNative(std::move(text));
  }
  return NativePath(value);  // the ANSI code page's text, as files without the mark are written
}

NativePath DirectoryOfLibraryFile() {
  HMODULE module = nullptr;
  // Any function of the library tells which loaded module it came from.
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&DirectoryOfLibraryFile), &module)) {
    return {};
  }
  const NativePath file = ModuleFilePath(module);
  const std::u16string& full = file.native();
  const std::u16string_view directory =
      DirectoryPart(std::u16string_view(full), IsSeparatorOrDrive<char16_t>);
  return directory.empty() ? NativePath() : NativePath::FromNative(std::u16string(directory));
}

}  // namespace dorvane
