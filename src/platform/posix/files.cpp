/*
 * Wraps POSIX files, directories and paths behind the platform interface. A File owns one
 * descriptor: the functions that open one hand it over by value, moves pass it on, and Close or
 * the destructor releases it. A failed open gives a File without a descriptor that carries the
 * errno value, while reads and writes signal failure through their result and leave the cause in
 * errno. The free functions work on paths; FindFirst builds on ListDirectory for patterns and on
 * EntryOf for the details, and FileExistsTest builds on FindFirst.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "platform/path_parts.h"
#include "platform/posix/descriptor.h"
#include "platform/wildcard.h"

namespace dorvane {

const char16_t kDefaultOutputDirectory[] = u"/tmp/";

namespace {

int Descriptor(intptr_t handle) {
  return static_cast<int>(handle);
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  return posix::OpenAtRetrying(AT_FDCWD, path, flags, mode);
}

// Packs local time into the DOS layout, date in the high 16 bits and time in the low. The year has
// seven bits counted from 1980, hence the limit of 2107. 2024-03-15 13:45:31 gives date 0x586F and
// time 0x6DAF, so 0x586F6DAF; seconds are stored halved, and 31 becomes 15.
std::optional<DosDateTime> LocalDosDateTime(time_t utc) {
  struct tm local {};
  if (localtime_r(&utc, &local) == nullptr) return std::nullopt;
  const int year = local.tm_year + 1900;
  if (year < 1980 || year > 2107) return std::nullopt;
  const uint32_t date = (static_cast<uint32_t>(year - 1980) << 9) |
                        (static_cast<uint32_t>(local.tm_mon + 1) << 5) |
                        static_cast<uint32_t>(local.tm_mday);
  // tm_sec can be 60 in a leap second; the cap at 59 keeps the halved value at 29 or below.
  const uint32_t time = (static_cast<uint32_t>(local.tm_hour) << 11) |
                        (static_cast<uint32_t>(local.tm_min) << 5) |
                        static_cast<uint32_t>(std::min(local.tm_sec, 59) / 2);
  return (date << 16) | time;
}

// stat follows symbolic links, so a link to a directory counts as a directory and a dangling link
// gives no entry. A time outside the DOS range leaves last_write empty but still yields the entry.
std::optional<FoundEntry> EntryOf(const std::string& path, std::string name) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  FoundEntry entry;
  entry.name = std::move(name);
  entry.is_directory = S_ISDIR(info.st_mode);
  entry.last_write = LocalDosDateTime(info.st_mtime);
  return entry;
}

bool HasWildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string::npos;
}

}  // namespace

File::File(File&& other) noexcept : handle_(other.handle_), open_error_(other.open_error_) {
  // Ownership moves with the number; a handle left in both objects would be closed twice.
  other.handle_ = kInvalid;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (handle_ != kInvalid) ::close(Descriptor(handle_));
    handle_ = other.handle_;
    open_error_ = other.open_error_;
    other.handle_ = kInvalid;
  }
  return *this;
}

File::~File() {
  if (handle_ != kInvalid) ::close(Descriptor(handle_));
}

// Callers pass errno as the argument, so it is read before any later call can change it.
File File::Failed(int error) {
  File file;
  file.open_error_ = error;
  return file;
}

File File::OpenForReading(const NativePath& native_path) {
  const std::string& path = native_path.native();
  // POSIX has no share modes: writers cannot be barred, only readers allowed.
  const int fd = OpenRetrying(path.c_str(), O_RDONLY);
  if (fd < 0) return Failed(errno);
  struct stat info {};
  // open() with O_RDONLY succeeds on a directory, so the type is checked afterwards on the
  // descriptor itself, which cannot come to mean another file in between.
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return Failed(EISDIR);
  }
  return File(fd);
}

// The copy shares the file offset and any flock lock with this File, because both descriptors
// refer to one open file description. Each is still closed separately.
File File::Duplicate() const {
  if (handle_ == kInvalid) return Failed(EBADF);
  const int fd = ::fcntl(Descriptor(handle_), F_DUPFD_CLOEXEC, 0);
  return fd < 0 ? Failed(errno) : File(fd);
}

// An existing file loses its content as soon as this succeeds. The process's umask reduces the
// 0666.
File File::CreateForWriting(const NativePath& native_path) {
  const std::string& path = native_path.native();
  const int fd = OpenRetrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  return fd < 0 ? Failed(errno) : File(fd);
}

// O_EXCL makes the check and the creation one step: an existing name fails with EEXIST, even if it
// is a dangling symbolic link.
File File::CreateNew(const NativePath& native_path) {
  const std::string& path = native_path.native();
  const int fd = OpenRetrying(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
  return fd < 0 ? Failed(errno) : File(fd);
}

// Returns 0 at the end of the file and may return fewer bytes than asked for; only a signal's
// interruption is retried.
int64_t File::Read(void* buffer, size_t size) {
  for (;;) {
    const ssize_t got = ::read(Descriptor(handle_), buffer, size);
    if (got >= 0) return got;
    if (errno != EINTR) return -1;
  }
}

int64_t File::ReadAt(void* buffer, size_t size, uint64_t offset) {
  // A larger offset would turn negative in the cast to off_t. Setting errno lets the caller read
  // the cause as after a failed pread, which also leaves the file position alone.
  if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
    errno = EINVAL;
    return -1;
  }
  for (;;) {
    const ssize_t got = ::pread(Descriptor(handle_), buffer, size, static_cast<off_t>(offset));
    if (got >= 0) return got;
    if (errno != EINTR) return -1;
  }
}

// write() may accept only part of the data: if it takes 4 of 10 bytes, the loop goes on with the
// remaining 6. When this returns false, some bytes may already be in the file.
bool File::WriteAll(const void* buffer, size_t size) {
  auto* bytes = static_cast<const char*>(buffer);
  while (size > 0) {
    const ssize_t put = ::write(Descriptor(handle_), bytes, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

// Origin 0 counts from the start, 1 from the current position and 2 from the end; the check keeps
// the table index in range.
std::optional<uint64_t> File::Seek(int64_t offset, int origin) {
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (origin < 0 || origin > 2) return std::nullopt;
  const off_t position = ::lseek(Descriptor(handle_), offset, kWhence[origin]);
  if (position < 0) return std::nullopt;
  return static_cast<uint64_t>(position);
}

std::optional<uint64_t> File::Size() {
  struct stat info {};
  if (::fstat(Descriptor(handle_), &info) != 0) return std::nullopt;
  return static_cast<uint64_t>(info.st_size);
}

bool File::SetSize(uint64_t size) {
  return ::ftruncate(Descriptor(handle_), static_cast<off_t>(size)) == 0;
}

// An inode number is unique only within its file system, so the device number belongs to the
// identity. IdentityOf builds the same pair from a path, which makes the two comparable.
std::optional<FileIdentity> File::Identity() {
  struct stat info {};
  if (::fstat(Descriptor(handle_), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

bool File::SetPermissions(uint32_t permissions) {
  return ::fchmod(Descriptor(handle_), static_cast<mode_t>(permissions)) == 0;
}

bool File::IsRegular() {
  struct stat info {};
  return ::fstat(Descriptor(handle_), &info) == 0 && S_ISREG(info.st_mode);
}

bool File::TakeAccessOf(const NativePath& native_path) {
  const std::string& path = native_path.native();
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  const int fd = Descriptor(handle_);
  // Owner and group first: changing them clears the set-user and set-group bits. Where the
  // owner cannot be given, the group may still be; the set-id bits then stay off.
  bool same_owner = ::fchown(fd, info.st_uid, info.st_gid) == 0;
  if (!same_owner) {
    (void)::fchown(fd, static_cast<uid_t>(-1), info.st_gid);
    struct stat mine {};
    same_owner =
        ::fstat(fd, &mine) == 0 && mine.st_uid == info.st_uid && mine.st_gid == info.st_gid;
  }
  // The mask drops the file type and keeps the permission, set-id and sticky bits: 0104755 becomes
  // 04755, and then 0755 if the owner or group could not be matched.
  mode_t mode = info.st_mode & 07777;
  if (!same_owner) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  (void)::fchmod(fd, mode);
  return true;
}

// Never waits. False means that another open file description holds a conflicting lock; other
// errors count as success, so true does not prove that a lock is held.
bool File::LockForWriting() {
  int result;
  do {
    result = ::flock(Descriptor(handle_), LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0 || errno != EWOULDBLOCK;
}

bool File::RemoveOnClose(bool) {
  return false;  // unnamed files (Directory::CreateUnnamed) do this here
}

bool File::Close() {
  if (handle_ == kInvalid) return true;
  const int fd = Descriptor(handle_);
  // Cleared before close() so that the destructor cannot close the number again after another open
  // has reused it. For the same reason a failed close is not retried.
  handle_ = kInvalid;
  return ::close(fd) == 0;
}

// A name without wildcards is looked up directly. Otherwise the smallest matching name in byte
// order is taken, since readdir promises no order. "logs/a*.txt" lists "logs/" and matches
// "a*.txt"; a pattern ending in a separator finds nothing.
std::optional<FoundEntry> FindFirst(const NativePath& native_pattern) {
  const std::string& pattern = native_pattern.native();
  const size_t name_start = LastPartStart(std::string_view(pattern), IsPathSeparator);
  const std::string directory = name_start == 0 ? "." : pattern.substr(0, name_start);
  const std::string name = pattern.substr(name_start);
  if (name.empty()) return std::nullopt;
  if (!HasWildcard(name)) return EntryOf(pattern, name);

  std::vector<std::string> matches;
  for (const DirectoryEntry& entry : ListDirectory(directory)) {
    if (WildcardMatch(name, entry.name, LetterCase::kExact)) matches.push_back(entry.name);
  }
  if (matches.empty()) return std::nullopt;
  const std::string& first = *std::min_element(matches.begin(), matches.end());
  return EntryOf(JoinPath(directory, first), first);
}

// Wildcards work here too, but only the first match is judged. A file whose time does not fit the
// DOS range counts as absent.
bool FileExistsTest(const NativePath& native_path) {
  const std::string& path = native_path.native();
  if (path.empty()) return false;
  const std::optional<FoundEntry> entry = FindFirst(path);
  return entry && !entry->is_directory && entry->last_write.has_value();
}

std::string ExtensionOf(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  // A dot in a directory's name is no extension: "dir.d/file" gives an empty result, while
  // "a.tar.gz" gives ".gz".
  if (dot < LastPartStart(name, IsSeparatorOrDrive<char>)) return {};
  return std::string(name.substr(dot));
}

// Only puts the current directory in front; "..", links and missing files are left as they are,
// unlike in ResolvedPath. If the current directory cannot be read, the path comes back unchanged.
std::string FullPath(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  char buffer[4096];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return path;
  return JoinPath(buffer, path);
}

NativePath FullPath(const NativePath& path) {
  return NativePath::FromNative(FullPath(path.native()));
}

bool IsDirectory(const NativePath& native_path) {
  const std::string& path = native_path.native();
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// lstat does not follow links, so a symbolic link to a regular file is not a plain file, whereas
// IsDirectory accepts a link to a directory.
bool IsPlainFile(const NativePath& native_path) {
  const std::string& path = native_path.native();
  struct stat info {};
  return !path.empty() && ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool CreateDirectories(const NativePath& native_path) {
  const std::string& path = native_path.native();
  if (path.empty()) return false;
  if (IsDirectory(path)) return true;
  // The search starts at 1 to skip a leading slash. "/a/b" makes "/a" first and then, when no
  // slash is left, the whole path.
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string prefix = path.substr(0, end);
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
    if (end == std::string::npos) break;
  }
  // EEXIST is also the answer when a file has the name, so only this last check shows that a
  // directory is there.
  return IsDirectory(path);
}

bool RemoveFile(const NativePath& native_path) {
  const std::string& path = native_path.native();
  return ::unlink(path.c_str()) == 0;
}

bool RemoveEmptyDirectory(const NativePath& native_path) {
  const std::string& path = native_path.native();
  return ::rmdir(path.c_str()) == 0;
}

bool RenameFile(const NativePath& from, const NativePath& to) {
  return ::rename(from.native().c_str(), to.native().c_str()) == 0;
}

std::optional<FileIdentity> IdentityOf(const NativePath& native_path) {
  const std::string& path = native_path.native();
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

std::optional<NativePath> ResolvedPath(const NativePath& path) {
  if (path.empty()) return std::nullopt;
  // With a null buffer realpath allocates the result with malloc, so it must go back through free.
  // It fails if the path does not exist.
  char* resolved = ::realpath(path.native().c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string text(resolved);
  std::free(resolved);
  return NativePath::FromNative(std::move(text));
}

bool MayWriteFile(const NativePath& native_path) {
  const std::string& path = native_path.native();
  // The effective identity, as open() checks it: access() would ask for the real one.
  return !path.empty() && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// ENOTDIR arises when a part in the middle of the path is not a directory, so nothing can exist
// below it.
bool IsNotFoundError(int error) {
  return error == ENOENT || error == ENOTDIR;
}

int SystemErrorFor(Refusal refusal) {
  return refusal == Refusal::kIsDirectory ? EISDIR : EACCES;
}

std::vector<DirectoryEntry> ListDirectory(const NativePath& native_directory, int* error) {
  const std::string& directory = native_directory.native();
  std::vector<DirectoryEntry> entries;
  if (error != nullptr) *error = 0;
  DIR* stream = ::opendir(directory.empty() ? "." : directory.c_str());
  if (stream == nullptr) {
    if (error != nullptr) *error = errno;
    return entries;
  }
  const int fd = ::dirfd(stream);
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart. The calls in the loop body may set it, so it is cleared on each round.
    errno = 0;
    const struct dirent* item = ::readdir(stream);
    if (item == nullptr) {
      if (errno != 0 && error != nullptr) {
        *error = errno;
        entries.clear();
      }
      break;
    }
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    // Links are described themselves, not their targets, so a link to a directory has is_directory
    // false. An entry that cannot be examined, such as one just deleted, is left out.
    if (::fstatat(fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    DirectoryEntry entry;
    entry.name = name;
    entry.is_link = S_ISLNK(info.st_mode);
    entry.is_directory = S_ISDIR(info.st_mode);
    entry.is_regular = S_ISREG(info.st_mode);
    entry.hidden = name.front() == '.';  // the POSIX convention for hidden entries
    entries.push_back(std::move(entry));
  }
  ::closedir(stream);
  return entries;
}

bool FileSystemRefusesWindowsNames() {
  return false;
}

char PathSeparator() {
  return '/';
}

bool IsPathSeparator(char c) {
  return c == '/';
}

bool IsNativePathSeparator(NativeChar c) {
  return IsPathSeparator(c);
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  return JoinedPath(directory, name, '/', IsPathSeparator);
}

NativePath JoinPath(const NativePath& directory, const NativePath& name) {
  return NativePath::FromNative(JoinPath(directory.native(), name.native()));
}

}  // namespace dorvane
