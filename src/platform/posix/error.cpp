#include "platform/error.h"

#include <cerrno>
#include <cstring>

namespace dorvane {

std::string SystemErrorText(int code) {
  char buffer[256];
  // The GNU strerror_r returns the text, which need not be in the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return text != nullptr ? std::string(text) : std::string("Unknown error");
}

int LastSystemError() {
  return errno;
}

int DirectoryInTheWayError() {
  return EISDIR;
}

int AccessDeniedError() {
  return EACCES;
}

}  // namespace dorvane
