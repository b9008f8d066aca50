#include <windows.h>

#include <vector>

#include "platform/path_parts.h"
#include "platform/settings_file.h"

namespace dorvane {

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

std::string DirectoryOfLibraryFile() {
  HMODULE module = nullptr;
  // Any function of the library tells which loaded module it came from.
  if (!GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCSTR>(&DirectoryOfLibraryFile), &module)) {
    return {};
  }
  std::vector<char> path(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameA(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      const std::string full(path.data(), length);
      return std::string(DirectoryPart(std::string_view(full), IsSeparatorOrDrive<char>));
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

}  // namespace dorvane
