#include "platform/file_error.h"

#include "platform/error.h"
#include "platform/files.h"

namespace dorvane {

void RaiseFileError(std::string_view action, const std::string& path, int error) {
  throw Error(std::string(action) + " file \"" + FullPath(path) + "\". " + SystemErrorText(error));
}

}  // namespace dorvane
