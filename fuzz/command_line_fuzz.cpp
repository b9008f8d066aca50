// Fuzz target: the host's splitting of a command line into words, which reads script files
// and standard input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "command_line.h"

namespace {

/// Words that hold only plain characters must come back as the line's blank-separated runs.
bool IsPlain(std::string_view line) {
  for (char c : line) {
    if (c == '\'' || c == '"' || c == '\\') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  (void)dorvane::host::IsSkippedLine(line);
  try {
    const auto words = dorvane::host::SplitCommandLine(line);
    if (IsPlain(line)) {
      std::string joined;
      for (const auto& word : words) {
        if (word.empty()) std::abort();  // only quotes make an empty word
        joined += word;
      }
      std::string non_blank;
      for (char c : line) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') non_blank += c;
      }
      if (joined != non_blank) std::abort();
    }
  } catch (const dorvane::host::UsageError&) {
    if (IsPlain(line)) std::abort();  // only an open quote is refused
  }
  return 0;
}
