// Where extracted items go: the stored-path rules, and safe creation of each file below the
// output directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace dorvane {

enum class ItemKind {
  kFile,
  kDirectory,
  kSymbolicLink,
  kHardLink,
  kOther,  // a device, pipe or socket
};

/// The parts of a stored path that may be created below an output directory, in 8-bit text,
/// or nothing when the item must be skipped: an absolute path, a drive, a ".." part, or no
/// part left. "/" and "\" both separate parts; empty and "." parts are dropped.
std::optional<std::vector<std::string>> SafeItemPath(std::u16string_view stored_path);

class ItemSink {
 public:
  explicit ItemSink(std::string directory);

  /// The file to write an item's data to, or a File that is not open when the item creates
  /// nothing (a folder, a link, a device or pipe, a path that is skipped). Raises Error with
  /// the full path and the system's message when the file cannot be created.
  File Begin(std::u16string_view stored_path, ItemKind kind);

  const std::string& directory() const { return directory_; }

 private:
  std::string directory_;
};

}  // namespace dorvane
