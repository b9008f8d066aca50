#include "platform/file_error.h"

#include <type_traits>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/text.h"

namespace dorvane {

void RaiseFileError(std::string_view action, const NativePath& path, int error) {
  RaiseFileError(action, path, SystemErrorText(error));
}

void RaiseFileError(std::string_view action, const NativePath& path, std::string_view reason) {
  // An empty path stays empty: expanded, it would name the current directory.
  const NativePath shown = path.empty() ? NativePath() : FullPath(path);
  RaisePathError(std::string(action) + " file \"", shown, "\". " + std::string(reason));
}

void RaisePathError(std::string_view before, const NativePath& path, std::string_view after) {
  std::string text = std::string(before) + path.MessageText() + std::string(after);
  if constexpr (std::is_same_v<NativeChar, char16_t>) {
    // The 8-bit form of a UTF-16 path may have lost characters: the host's text is built
    // from the path itself.
    throw WideTextError(FromAnsi(before) + path.HostText() + FromAnsi(after), text);
  } else {
    throw Error(text);
  }
}

}  // namespace dorvane
