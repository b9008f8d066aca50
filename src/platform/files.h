// Files and directories: opening with the share rules the methods need, the file-exists test,
// directory listing, and the path helpers, on native paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/native_path.h"

namespace dorvane {

/// Identity of a file on its volume (device and inode on POSIX, volume serial and file index
/// on Windows): two paths name the same file when their identities are equal.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

/// An open file, closed when the object goes.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  /// Opens an existing file for reading. Others may read it but not write it, where the
  /// system can bar writers.
  static File OpenForReading(const NativePath& path);
  /// Creates the file, or truncates an existing one, for writing; others may read it.
  static File CreateForWriting(const NativePath& path);
  /// Creates a new file that must not exist yet (for temporary files).
  static File CreateNew(const NativePath& path);
  /// A second handle of the same open file, for a second reader of it; not open (with the
  /// error in OpenError) when the system gives none. On POSIX the two share the position.
  File Duplicate() const;

  explicit operator bool() const { return handle_ != kInvalid; }
  /// The system error number of the failed open, when the file is not open.
  int OpenError() const { return open_error_; }

  /// Reads up to size bytes: the count read, 0 at the end of the file, -1 on an error
  /// (LastSystemError tells which).
  int64_t Read(void* buffer, size_t size);
  /// Reads up to size bytes at the offset, leaving the position alone, so that several
  /// threads may read one open file at once. Counts and errors as Read.
  int64_t ReadAt(void* buffer, size_t size, uint64_t offset);
  /// Writes all size bytes; false on an error.
  bool WriteAll(const void* buffer, size_t size);
  /// Moves the position; origin 0 from the start, 1 from the current position, 2 from the end.
  std::optional<uint64_t> Seek(int64_t offset, int origin);
  std::optional<uint64_t> Size();
  bool SetSize(uint64_t size);
  std::optional<FileIdentity> Identity();
  /// Sets the POSIX permission bits (nothing to do where the system has none).
  bool SetPermissions(uint32_t permissions);
  /// True for a plain file on a disk: not a directory, pipe, socket or device.
  bool IsRegular();
  /// Gives this file the permission bits of the file at path and, where the process may, its
  /// owner and group (on Windows: its hidden and system attributes); false when nothing is
  /// there.
  bool TakeAccessOf(const NativePath& path);
  /// Holds this file, as long as it is open, against Directory::RemoveIfUnlocked: an exclusive
  /// lock where the system has them (on Windows the open file, shared for reading only, already
  /// keeps others from removing it). False when another open file holds the lock; true also
  /// where the file system keeps no locks, since no one can take one there either.
  bool LockForWriting();
  /// Has the system remove this file, a new one Directory::CreateNew made, when its last
  /// handle closes (also when the process dies), or, with false, keep it again. False where
  /// the system does not (POSIX: an unnamed file does that job).
  bool RemoveOnClose(bool remove);
  /// Flushes and closes; false when the system reported an error (the data may be lost).
  bool Close();

 private:
  static constexpr intptr_t kInvalid = -1;
  explicit File(intptr_t handle) : handle_(handle) {}
  static File Failed(int error);
  friend class Directory;
  intptr_t handle_ = kInvalid;
  int open_error_ = 0;
};

/// A DOS date-time: the date in the high 16 bits, the time in the low 16 bits.
using DosDateTime = uint32_t;

/// The first entry of a directory search for a path whose last component may hold the
/// wildcards "*" and "?"; entries are taken in name order.
struct FoundEntry {
  std::string name;  // the entry's name, without its directory
  bool is_directory = false;
  /// Last-write time in local time as a DOS date-time; empty outside 1980 to 2107.
  std::optional<DosDateTime> last_write;
};
std::optional<FoundEntry> FindFirst(const NativePath& pattern);

/// True when a directory search for the path finds a first entry that is not a directory and
/// whose local last-write time can be expressed as a DOS date-time.
bool FileExistsTest(const NativePath& path);

/// The text from the last "." that follows the last path separator ("\", ":" and, on POSIX,
/// "/"), the dot included; empty when there is none.
std::string ExtensionOf(std::string_view name);

/// The extension ExtensionOf finds in the path, when it is ASCII text, as every extension the
/// methods look for is; empty otherwise.
inline std::string AsciiExtensionOf(const NativePath& path) {
  // Other units stand as DEL, which no extension the methods look for holds.
  std::string ascii;
  for (NativeChar c : path.native()) {
    const auto unit = static_cast<std::make_unsigned_t<NativeChar>>(c);
    ascii += unit < 0x80 ? static_cast<char>(unit) : '\x7F';
  }
  std::string extension = ExtensionOf(ascii);
  return extension.find('\x7F') == std::string::npos ? extension : std::string();
}

/// The path expanded against the current directory.
NativePath FullPath(const NativePath& path);
std::string FullPath(const std::string& path);

bool IsDirectory(const NativePath& path);
/// True when the path names a plain file itself: not a link, directory, pipe or device (a
/// pipe would block whoever opens it).
bool IsPlainFile(const NativePath& path);
/// Creates the directory and every missing parent; true when the directory exists afterwards.
bool CreateDirectories(const NativePath& path);
bool RemoveFile(const NativePath& path);
/// Removes a directory that is empty.
bool RemoveEmptyDirectory(const NativePath& path);
/// Renames a file, replacing an existing target.
bool RenameFile(const NativePath& from, const NativePath& to);
std::optional<FileIdentity> IdentityOf(const NativePath& path);
/// The path with every symbolic link in it resolved, when it names an existing entry.
std::optional<NativePath> ResolvedPath(const NativePath& path);
/// True when the file exists and the system's access check lets the caller write it, as the
/// caller's effective identity opens files.
bool MayWriteFile(const NativePath& path);

/// The refusals the library makes on its own, as the system's error numbers for them, so
/// they read like the system's messages.
enum class Refusal { kAccessDenied, kIsDirectory };
int SystemErrorFor(Refusal refusal);
/// True for the system's error numbers that say a file or its directory does not exist.
bool IsNotFoundError(int error);

/// One directory entry as a listing gives it. Links are reported as links, not followed.
struct DirectoryEntry {
  NativeString name;
  bool is_directory = false;
  bool is_link = false;
  bool is_regular = false;  // a plain file (not a link, device, pipe or socket)
  bool hidden = false;      // hidden or system, as the platform marks such entries
};
/// The entries of a directory in listing order, without "." and ".."; empty when it cannot be
/// read, and then *error (when given) holds the system error number, else 0.
std::vector<DirectoryEntry> ListDirectory(const NativePath& directory, int* error = nullptr);

/// The directory a script's extraction goes to when it names none: "c:\temp\" on Windows,
/// "/tmp/" on POSIX, where the Windows text would name a relative directory.
extern const char16_t kDefaultOutputDirectory[];

/// True where the file system gives some names another meaning or cannot hold them: on
/// Windows a device name opens the device, a trailing dot or space is dropped and a colon
/// names a stream. Such names of archive items are then skipped.
bool FileSystemRefusesWindowsNames();

/// The separator the platform prefers between path parts.
char PathSeparator();
/// True for every character that separates path parts on this platform.
bool IsPathSeparator(char c);
bool IsNativePathSeparator(NativeChar c);
/// The directory joined with a name, with one separator between them.
std::string JoinPath(const std::string& directory, const std::string& name);
NativePath JoinPath(const NativePath& directory, const NativePath& name);

}  // namespace dorvane
