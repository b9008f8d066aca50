#include <dlfcn.h>

#include <climits>
#include <cstdlib>

#include "platform/settings_file.h"

namespace dorvane {

std::optional<std::string> EnvironmentValue(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

NativePath DirectoryOfLibraryFile() {
  Dl_info info{};
  // Any function of the library tells dladdr which loaded file it came from.
  if (dladdr(reinterpret_cast<void*>(&DirectoryOfLibraryFile), &info) == 0 ||
      info.dli_fname == nullptr) {
    return {};
  }
  std::string path = info.dli_fname;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) path = resolved;
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace dorvane
