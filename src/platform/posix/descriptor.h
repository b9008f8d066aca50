// Opening relative to a directory descriptor without blocking, shared by the POSIX files and
// directories.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace dorvane::posix {

/// Opening never waits: a pipe in the file's place would otherwise block the caller until
/// some other process opened its other end. Blocking I/O is restored once it is open.
inline int WithoutNonBlocking(int fd) {
  if (fd >= 0) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return fd;
}

inline int OpenAtRetrying(int directory, const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::openat(directory, name, flags | O_CLOEXEC | O_NONBLOCK, mode);
  } while (fd < 0 && errno == EINTR);
  return WithoutNonBlocking(fd);
}

}  // namespace dorvane::posix
