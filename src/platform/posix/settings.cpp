/*
 * Reads environment variables and finds the directory of the loaded library, from the file the
 * dynamic linker names for one of its functions.
 */
#include <dlfcn.h>

#include <climits>
#include <cstdlib>

#include "platform/files.h"
#include "platform/path_parts.h"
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
  // Links are followed, so the directory is the real file's; if that fails, the loader's own name
  // for it stays.
  if (realpath(path.c_str(), resolved) != nullptr) path = resolved;
  return std::string(DirectoryPart(std::string_view(path), IsPathSeparator));
}

}  // namespace dorvane
