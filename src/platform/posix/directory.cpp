#include "platform/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

#include "platform/posix/descriptor.h"

#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif

namespace dorvane {
namespace {

int Descriptor(intptr_t handle) {
  return static_cast<int>(handle);
}

#if defined(SYS_openat2) && defined(RESOLVE_BENEATH)
// Unknown until the first try; kernels before 5.6 answer ENOSYS and are not asked again.
std::atomic<bool> g_openat2_missing{false};

/// openat2 with every resolution held beneath the directory and no link followed: the name
/// is one part, so this repeats O_NOFOLLOW, but a name that somehow held "/" or ".." could
/// not leave the directory either. -1 with ENOSYS where the kernel lacks it.
int OpenBeneath(int directory, const char* name, int flags, mode_t mode) {
  if (g_openat2_missing.load(std::memory_order_relaxed)) {
    errno = ENOSYS;
    return -1;
  }
  struct open_how how {};
  const int nonblocking = posix::NonBlockingFor(flags);
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC | nonblocking);
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd;
  do {
    fd = ::syscall(SYS_openat2, directory, name, &how, sizeof how);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && (errno == ENOSYS || errno == EPERM)) {
    // Missing, or refused by a system-call filter: plain openat does the same one part.
    g_openat2_missing.store(true, std::memory_order_relaxed);
    errno = ENOSYS;
    return -1;
  }
  return nonblocking != 0 ? posix::WithoutNonBlocking(static_cast<int>(fd)) : static_cast<int>(fd);
}
#else
int OpenBeneath(int, const char*, int, mode_t) {
  errno = ENOSYS;
  return -1;
}
#endif

/// Opens one part below the directory without following a link.
int OpenPart(int directory, const std::string& name, int flags, mode_t mode = 0) {
  flags |= O_NOFOLLOW;
  const int fd = OpenBeneath(directory, name.c_str(), flags, mode);
  if (fd >= 0 || errno != ENOSYS) return fd;
  return posix::OpenAtRetrying(directory, name.c_str(), flags, mode);
}

EntryType TypeOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryType::kFile;
  if (S_ISDIR(mode)) return EntryType::kDirectory;
  if (S_ISLNK(mode)) return EntryType::kLink;
  return EntryType::kOther;
}

/// The status; owner is the caller's effective user id.
EntryStatus StatusFrom(const struct stat& info, uid_t caller) {
  EntryStatus status;
  status.type = TypeOf(info.st_mode);
  status.identity = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  status.size = static_cast<uint64_t>(info.st_size);
  status.modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  status.permissions = static_cast<uint32_t>(info.st_mode & 0777);
  status.owned_by_caller = info.st_uid == caller;
  return status;
}

/// A directory stream over its own descriptor, closed when it goes.
class DirectoryStream {
 public:
  explicit DirectoryStream(int fd) : stream_(fd >= 0 ? ::fdopendir(fd) : nullptr) {
    if (stream_ == nullptr && fd >= 0) ::close(fd);
  }
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;
  ~DirectoryStream() {
    if (stream_ != nullptr) ::closedir(stream_);
  }
  DIR* get() const { return stream_; }

 private:
  DIR* stream_;
};

}  // namespace

void Directory::Close() {
  if (handle_ != kInvalid) ::close(Descriptor(handle_));
  handle_ = kInvalid;
}

Directory Directory::Open(const NativePath& path) {
  const int fd = posix::OpenAtRetrying(AT_FDCWD, path.empty() ? "." : path.native().c_str(),
                                       O_RDONLY | O_DIRECTORY);
  Directory directory = fd < 0 ? Failed(errno) : Directory();
  if (fd >= 0) directory.handle_ = fd;
  directory.path_ = path;
  return directory;
}

Directory Directory::OpenChild(const std::string& name, bool create) const {
  const int parent = Descriptor(handle_);
  if (create && ::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
    Directory failed = Failed(errno);
    failed.path_ = PathOf(name);
    return failed;
  }
  const int fd = OpenPart(parent, name, O_RDONLY | O_DIRECTORY);
  // A link in the way reads as what it is not: a directory.
  Directory child =
      fd < 0 ? Failed(errno == ELOOP || errno == EXDEV ? ENOTDIR : errno) : Directory();
  if (fd >= 0) child.handle_ = fd;
  child.path_ = PathOf(name);
  return child;
}

std::vector<ListedEntry> Directory::List() const {
  return ListDirectoriesAnd([](const NativeString&) { return true; });
}

std::vector<ListedEntry> Directory::ListDirectoriesAnd(
    const std::function<bool(const NativeString&)>& wanted) const {
  std::vector<ListedEntry> entries;
  // A descriptor of its own, so the listing has its own position.
  DirectoryStream stream(posix::OpenAtRetrying(Descriptor(handle_), ".", O_RDONLY | O_DIRECTORY));
  if (stream.get() == nullptr) return entries;
  const int fd = ::dirfd(stream.get());
  const uid_t caller = ::geteuid();  // once for the whole listing
  while (const struct dirent* item = ::readdir(stream.get())) {
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    // The kind the listing gives is only a hint; the look-up decides what is kept.
    const bool maybe_directory = item->d_type == DT_DIR || item->d_type == DT_UNKNOWN;
    const bool is_wanted = wanted(name);
    if (!maybe_directory && !is_wanted) continue;
    struct stat info {};
    if (::fstatat(fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!is_wanted && !S_ISDIR(info.st_mode)) continue;
    entries.push_back({name, StatusFrom(info, caller)});
  }
  return entries;
}

EntryStatus Directory::Status(const std::string& name) const {
  struct stat info {};
  if (::fstatat(Descriptor(handle_), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return {};
  return StatusFrom(info, ::geteuid());
}

File Directory::OpenForReading(const std::string& name) const {
  const int fd = OpenPart(Descriptor(handle_), name, O_RDONLY);
  if (fd < 0) return File::Failed(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return File::Failed(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
  }
  return File(fd);
}

File Directory::CreateNew(const std::string& name) const {
  const int fd = OpenPart(Descriptor(handle_), name, O_RDWR | O_CREAT | O_EXCL, 0666);
  return fd < 0 ? File::Failed(errno) : File(fd);
}

File Directory::CreateUnnamed() const {
  // Named later through /proc/self/fd, which every process may do; without /proc (a
  // chroot, a container without it) there is no naming them and no making them.
  static const bool can_name = ::access("/proc/self/fd", X_OK) == 0;
  if (!can_name) return File::Failed(EOPNOTSUPP);
  int fd;
  do {
    fd = ::openat(Descriptor(handle_), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? File::Failed(errno) : File(fd);
}

bool Directory::Link(File& file, const std::string& name) const {
  const std::string self = "/proc/self/fd/" + std::to_string(file.handle_);
  return ::linkat(AT_FDCWD, self.c_str(), Descriptor(handle_), name.c_str(), AT_SYMLINK_FOLLOW) ==
         0;
}

bool Directory::Rename(const std::string& from, const Directory& to,
                       const std::string& to_name) const {
  return ::renameat(Descriptor(handle_), from.c_str(), Descriptor(to.handle_), to_name.c_str()) ==
         0;
}

bool Directory::Replace(const std::string& from, const std::string& name) const {
  const int fd = Descriptor(handle_);
  // Exchanged, then the old one removed: still one step for anyone looking at name, and
  // unlike a rename over the old file it does not make the file system (ext4) write the new
  // file's data out at once, which costs a disk write per replaced item.
  if (::renameat2(fd, from.c_str(), fd, name.c_str(), RENAME_EXCHANGE) != 0) {
    // Nothing there to exchange with, or a file system without exchanges.
    return ::renameat(fd, from.c_str(), fd, name.c_str()) == 0;
  }
  if (::unlinkat(fd, from.c_str(), 0) == 0) return true;
  const int error = errno;
  // A directory came into the place meanwhile: it goes back, untouched.
  ::renameat2(fd, from.c_str(), fd, name.c_str(), RENAME_EXCHANGE);
  errno = error == EPERM ? EISDIR : error;
  return false;
}

bool Directory::Remove(const std::string& name) const {
  return ::unlinkat(Descriptor(handle_), name.c_str(), 0) == 0;
}

bool Directory::RemoveIfSame(const std::string& name, const FileIdentity& identity) const {
  const int directory = Descriptor(handle_);
  struct stat named {};
  if (::fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (FileIdentity{static_cast<uint64_t>(named.st_dev), static_cast<uint64_t>(named.st_ino)} !=
      identity) {
    return true;
  }
  // The system removes by name only: a file put in the place between the look and the removal
  // would go instead. The look is the last step before it.
  return ::unlinkat(directory, name.c_str(), 0) == 0 || errno == ENOENT;
}

bool Directory::RemoveIfUnlocked(const std::string& name, int64_t idle_seconds) const {
  const int directory = Descriptor(handle_);
  File file(OpenPart(directory, name, O_RDONLY));
  if (!file) return false;
  struct stat held {};
  struct stat named {};
  struct timespec now {};
  if (::fstat(Descriptor(file.handle_), &held) != 0 || !S_ISREG(held.st_mode) ||
      held.st_uid != ::geteuid() || ::clock_gettime(CLOCK_REALTIME, &now) != 0 ||
      now.tv_sec - held.st_mtim.tv_sec < idle_seconds ||
      ::flock(Descriptor(file.handle_), LOCK_EX | LOCK_NB) != 0) {
    return false;
  }
  // Removed while the lock is held, and only if the name still is the file locked: a writer
  // that takes the lock after this finds its name gone and makes another.
  if (::fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
    return false;
  }
  return ::unlinkat(directory, name.c_str(), 0) == 0;
}

bool Directory::RemoveEmptyDirectory(const std::string& name) const {
  return ::unlinkat(Descriptor(handle_), name.c_str(), AT_REMOVEDIR) == 0;
}

bool Directory::MakeSymbolicLink(const std::string& target, const std::string& name) const {
  return ::symlinkat(target.c_str(), Descriptor(handle_), name.c_str()) == 0;
}

bool Directory::MakeHardLink(const std::string& existing, const Directory& to,
                             const std::string& name) const {
  // Flags 0: a link in existing's place is linked itself, never followed.
  return ::linkat(Descriptor(handle_), existing.c_str(), Descriptor(to.handle_), name.c_str(), 0) ==
         0;
}

bool Directory::MayWrite(const std::string& name) const {
  return ::faccessat(Descriptor(handle_), name.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace dorvane
