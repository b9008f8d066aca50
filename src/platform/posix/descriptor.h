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

/// O_NONBLOCK keeps an open from waiting on a pipe put where a file was expected. An exclusive
/// create never opens what is there, and an open that needs a directory (O_TMPFILE too) fails
/// on a pipe at once: neither needs it, nor the two calls that take it off again.
inline int NonBlockingFor(int flags) {
  return (flags & (O_EXCL | O_DIRECTORY)) != 0 ? 0 : O_NONBLOCK;
}

inline int OpenAtRetrying(int directory, const char* name, int flags, mode_t mode = 0) {
  const int nonblocking = NonBlockingFor(flags);
  int fd;
  do {
    fd = ::openat(directory, name, flags | O_CLOEXEC | nonblocking, mode);
  } while (fd < 0 && errno == EINTR);
  return nonblocking != 0 ? WithoutNonBlocking(fd) : fd;
}

}  // namespace dorvane::posix
