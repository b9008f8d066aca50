#include "platform/file_error.h"

#include "platform/error.h"
#include "platform/files.h"

namespace dorvane {

void RaiseFileError(std::string_view action, const NativePath& path, int error) {
  RaiseFileError(action, path, SystemErrorText(error));
}

void RaiseFileError(std::string_view action, const NativePath& path, std::string_view reason) {
  // An empty path stays empty: expanded, it would name the current directory.
  const std::string shown = path.empty() ? std::string() : FullPath(path).MessageText();
  throw Error(std::string(action) + " file \"" + shown + "\". " + std::string(reason));
}

}  // namespace dorvane
