// A file written beside its target and renamed over it only once it is complete, so a failure
// never leaves a partial target nor harms the one already there.
#pragma once

#include <string>

#include "platform/directory.h"
#include "platform/files.h"

namespace dorvane {

/// How many fresh names to try before giving up: a clash is rare, and several in a row mean
/// something other than chance.
constexpr int kFreshNameAttempts = 8;

/// A fresh hidden name, ".dorvane-<random number>.tmp", for a file or link on its way into
/// place.
NativeString FreshHiddenName();

/// A fresh hidden name, ".dorvane-<random number>.new", for a whole-file replacement that its
/// writer holds locked while it is written.
NativeString FreshReplacementName();
/// True for a name FreshReplacementName gives.
bool IsReplacementName(const NativeString& name);
/// Removes the replacements that a call ended before its time (a killed process) left in the
/// directory: those of FreshReplacementName's form that no live writer holds and that have not
/// been written for a minute. Best effort: one that cannot be removed stays.
void RemoveLeftoverReplacements(const Directory& directory);

class TemporaryFile {
 public:
  /// Creates a new file for the target in the target's directory: unnamed where the system
  /// has such files, so a process killed while writing leaves nothing; else under a fresh
  /// hidden name, locked while it is written and, where the system can (Windows), removed by
  /// it should the process die, after removing what dead writers left there. An
  /// existing target lends it its permission bits and, where the process may, its owner and
  /// group, so the replacement is no more open to others than the file it replaces. A target
  /// that is a directory, or a file the caller may not write, is refused: nothing is created.
  explicit TemporaryFile(const NativePath& target);
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  /// Removes the file unless it was put in place; a name it never created is left alone.
  ~TemporaryFile();

  bool created() const { return created_; }
  /// The system error number of the last step that failed: the creation, Finish or PutInPlace.
  int error() const { return error_; }
  /// The open file; it may be moved out to whatever writes it, and must be moved back before
  /// Finish.
  File& file() { return file_; }

  /// The data is complete: gives the file its hidden name when it has none yet, and closes it;
  /// false (with error()) when the system reports a failure, the data may then be lost.
  bool Finish();
  /// Renames the finished file over the target; false (with error()) when the system refuses.
  bool PutInPlace(const NativePath& target);

 private:
  bool CreateNamed();
  bool NameUnnamed();

  Directory directory_;
  NativeString name_;  // empty while the file is unnamed, and when nothing was created
  File file_;
  bool created_ = false;
  bool removes_on_close_ = false;  // named, and removed by the system if its writer dies
  bool placed_ = false;
  int error_ = 0;
};

}  // namespace dorvane
