/*
 * Reads environment variables and finds the directory of the module that contains this code.
 */
#include <windows.h>

#include <vector>

#include "platform/path_parts.h"
#include "platform/settings_file.h"
#include "platform/windows/wide_path.h"

namespace dorvane {

std::optional<std::string> EnvironmentValue(const std::string& name) {
  std::vector<char> value(256);
  for (;;) {
    // A length of 0 can mean an empty variable or a missing one. Only the last error tells them
    // apart, and it is cleared so that an older error isn't taken for this call's.
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableA(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // On success the length leaves out the terminating zero, so it is smaller than the buffer.
    if (length < value.size()) return std::string(value.data(), length);
    value.resize(length);  // the answer is the size needed, terminating zero included
  }
}

NativePath DirectoryOfLibraryFile() {
  // UNCHANGED_REFCOUNT takes no reference, so this handle must not be freed.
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
