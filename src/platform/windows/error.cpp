/*
 * Turns Windows error codes into text and supplies the codes for a few particular refusals.
 */
#include "platform/error.h"

#include <windows.h>

namespace dorvane {

std::string SystemErrorText(int code) {
  char* buffer = nullptr;
  const DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  // With ALLOCATE_BUFFER the system allocates the text itself and writes its address through this
  // argument, hence the cast; LocalFree must release it.
  const DWORD size = FormatMessageA(flags, nullptr, static_cast<DWORD>(code), 0,
                                    reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text;
  if (size > 0 && buffer != nullptr) text.assign(buffer, size);
  if (buffer != nullptr) LocalFree(buffer);
  // The system's messages end with a line break that has no place inside an error text.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  // A code without a system message still yields text, such as "System error 12345".
  if (text.empty()) text = "System error " + std::to_string(code);
  return text;
}

int LastSystemError() {
  return static_cast<int>(GetLastError());
}

int DirectoryInTheWayError() {
  return ERROR_DIRECTORY;
}

int AccessDeniedError() {
  return ERROR_ACCESS_DENIED;
}

}  // namespace dorvane
