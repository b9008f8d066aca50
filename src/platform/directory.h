// Open directories, and the entries beneath one of them reached by name, one part at a time,
// never through a link: a tree walked and changed this way cannot be led out of itself by a
// link put in its way, and its paths may be of any length.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace dorvane {

enum class EntryType { kMissing, kFile, kDirectory, kLink, kOther };

/// What an entry is, as it stands in its directory (a link is described, not followed).
struct EntryStatus {
  EntryType type = EntryType::kMissing;
  FileIdentity identity;
  uint64_t size = 0;
  int64_t modified = 0;         // last-write time, in the system's units
  uint32_t permissions = 0;     // POSIX permission bits (0 where the system has none)
  bool owned_by_caller = true;  // false for a file of another user (POSIX)
};

/// One entry of a directory listing.
struct ListedEntry {
  NativeString name;
  EntryStatus status;
};

class Directory {
 public:
  Directory() = default;
  Directory(Directory&& other) noexcept;
  Directory& operator=(Directory&& other) noexcept;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  ~Directory();

  /// Opens the directory at path; links in the path are followed, as the caller named it.
  static Directory Open(const NativePath& path);

  explicit operator bool() const { return handle_ != kInvalid; }
  /// The system error number of the failed open, when the directory is not open.
  int OpenError() const { return open_error_; }
  /// The path this directory was reached by, for messages only: nothing is opened by it.
  const NativePath& path() const { return path_; }
  NativePath PathOf(const NativeString& name) const {
    return JoinPath(path_, NativePath::FromNative(name));
  }

  /// The subdirectory of that name, never through a link; with create, made first when it is
  /// missing. A failure gives a Directory that is not open.
  Directory OpenChild(const NativeString& name, bool create) const;
  /// The entries, without "." and ".."; empty when the directory cannot be read.
  std::vector<ListedEntry> List() const;
  /// The subdirectories and the other entries whose names wanted accepts, as List gives
  /// them; an entry the listing itself shows to be left out is not looked up.
  std::vector<ListedEntry> ListDirectoriesAnd(
      const std::function<bool(const NativeString&)>& wanted) const;
  EntryStatus Status(const NativeString& name) const;

  /// Opens a plain file for reading; a link, a directory or a device is refused.
  File OpenForReading(const NativeString& name) const;
  /// Creates a file that must not exist yet, with the process's default permissions.
  File CreateNew(const NativeString& name) const;
  /// A new file without a name in this directory, where the system has such files: it shows
  /// nowhere until Link names it, and vanishes with its handle. Not open where there are none.
  File CreateUnnamed() const;
  /// Names an open file that CreateUnnamed made here; the name must be free.
  bool Link(File& file, const NativeString& name) const;
  /// Renames an entry to a name in another (or the same) directory, replacing a file there.
  bool Rename(const NativeString& from, const Directory& to, const NativeString& to_name) const;
  /// Puts the entry from in name's place in this directory in one step, replacing the file
  /// or link there, which is then removed; a directory there is refused and left as it was.
  bool Replace(const NativeString& from, const NativeString& name) const;
  /// Removes a file or a link (never what it points to).
  bool Remove(const NativeString& name) const;
  /// Removes the file of that name only while it is the file of that identity: true once the
  /// name no longer holds it (removed, gone, or another file there now), false with the
  /// system's error when it could not be removed.
  bool RemoveIfSame(const NativeString& name, const FileIdentity& identity) const;
  /// Removes a plain file of the caller's that no live writer holds (File::LockForWriting)
  /// and that was last written at least idle_seconds ago (a writer lets go of its file a moment
  /// before it renames it); false, leaving it, otherwise or when it cannot be removed.
  bool RemoveIfUnlocked(const NativeString& name, int64_t idle_seconds) const;
  bool RemoveEmptyDirectory(const NativeString& name) const;
  /// target is the link's text as 8-bit text of the code page.
  bool MakeSymbolicLink(const std::string& target, const NativeString& name) const;
  /// A second name in directory to for the file existing here.
  bool MakeHardLink(const NativeString& existing, const Directory& to,
                    const NativeString& name) const;
  /// True when the system's access check lets the caller write the existing file.
  bool MayWrite(const NativeString& name) const;

 private:
  static constexpr intptr_t kInvalid = -1;
  static Directory Failed(int error);
  void Close();
  intptr_t handle_ = kInvalid;
  int open_error_ = 0;
  NativePath path_;
};

}  // namespace dorvane
