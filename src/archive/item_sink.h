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
/// or nothing when the item must be skipped: an absolute path, a drive or a ".." part. "/"
/// and "\" both separate parts; empty and "." parts are dropped, so an empty path (or one of
/// only "." parts) gives no parts: it names the directory itself.
std::optional<std::vector<std::string>> SafeItemPath(std::u16string_view stored_path);

class ItemSink {
 public:
  /// Items are created below directory; a protected file (an archive being read) is never
  /// overwritten.
  explicit ItemSink(std::string directory, std::vector<FileIdentity> protected_files = {});

  /// The file to write an item's data to, or a File that is not open when the item creates
  /// nothing (a folder, a link, a device or pipe, a path that is skipped, a protected file).
  /// Raises Error with the full path and the system's message when the file cannot be
  /// created; a file item without a path targets the directory itself and raises it too.
  File Begin(std::u16string_view stored_path, ItemKind kind);

  const std::string& directory() const { return directory_; }

 private:
  bool IsProtected(const std::vector<std::string>& parts) const;

  std::string directory_;
  std::vector<FileIdentity> protected_files_;
};

}  // namespace dorvane
