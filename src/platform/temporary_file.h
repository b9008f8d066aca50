// A file written beside its target and renamed over it only once it is complete, so a failure
// never leaves a partial target nor harms the one already there.
#pragma once

#include <string>

#include "platform/files.h"

namespace dorvane {

/// How many fresh names to try before giving up: a clash is rare, and several in a row mean
/// something other than chance.
constexpr int kFreshNameAttempts = 8;

/// A fresh hidden name, ".dorvane-<random number>.tmp", for a file or link on its way into
/// place.
NativeString FreshHiddenName();

class TemporaryFile {
 public:
  /// Creates a new file with a fresh hidden name in the target's directory. An existing
  /// target lends it its permission bits and, where the process may, its owner and group, so
  /// the replacement is no more open to others than the file it replaces. A target that is a
  /// directory, or a file the caller may not write, is refused: nothing is created.
  explicit TemporaryFile(const NativePath& target);
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  /// Removes the file unless it was put in place; a name it never created is left alone.
  ~TemporaryFile();

  bool created() const { return created_; }
  /// The system error number that kept the file from being made, when it was not.
  int error() const { return error_; }
  /// The open file; it may be moved out to whatever writes it.
  File& file() { return file_; }
  const NativePath& path() const { return path_; }

  /// Renames the file over the target; false when the system refuses.
  bool PutInPlace(const NativePath& target);

 private:
  NativePath path_;
  File file_;
  bool created_ = false;
  bool placed_ = false;
  int error_ = 0;
};

}  // namespace dorvane
