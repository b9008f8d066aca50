// Stored paths (UTF-16 from the input's bytes) through the item-path rules: whatever they
// give must be parts that stay below a directory, and names Windows accepts must be plain.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/item_sink.h"
#include "archive/windows_item_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string path;
  for (size_t i = 0; i + 1 < size; i += 2) {
    path += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  }
  // A part Windows accepts never holds a stream colon nor ends where Windows would cut it.
  if (!dorvane::WindowsNameProblem(path) &&
      (path.find(u':') != std::u16string::npos ||
       (!path.empty() && (path.back() == u'.' || path.back() == u' ')))) {
    std::abort();
  }
  const auto parts = dorvane::SafeItemPath(path);
  if (!parts) return 0;
  for (const dorvane::NativeString& part : *parts) {
    if (part.empty() || (part.size() == 1 && part[0] == '.') ||
        (part.size() == 2 && part[0] == '.' && part[1] == '.')) {
      std::abort();
    }
    for (dorvane::NativeChar unit : part) {
      if (unit == '/' || unit == '\\' || unit == 0) std::abort();
    }
  }
  const dorvane::NativeString first = parts->empty() ? dorvane::NativeString() : parts->front();
  const bool drive_letter =
      first.size() >= 2 && first[1] == ':' &&
      ((first[0] >= 'A' && first[0] <= 'Z') || (first[0] >= 'a' && first[0] <= 'z'));
  if (drive_letter) std::abort();
  return 0;
}
