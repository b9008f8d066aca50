// Bytes taken as an archive of one of several formats (the first byte picks it), extracted as a
// run extracts an archive it found in its output directory: by the archive job, in a fresh
// directory. Beyond crashes it catches writes outside that directory: the work directory may
// only ever hold the output directory, where the input lies.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "archive_file_extraction.h"
#include "platform/error.h"
#include "work_directory.h"

namespace {

namespace fs = std::filesystem;

// Extensions of formats whose readers parse headers and names; single-stream ones add little.
constexpr const char* kExtensions[] = {".zip", ".7z",  ".tar", ".gz",  ".arj", ".lzh",   ".cab",
                                       ".iso", ".xar", ".msi", ".rpm", ".bz2", ".lzma86"};

using dorvane::fuzz::WorkDirectory;

void ClearDirectory(const fs::path& root) {
  for (const auto& entry : fs::directory_iterator(root)) fs::remove_all(entry.path());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static WorkDirectory work("dorvane-archive-fuzz-");
  const std::string extension = kExtensions[data[0] % std::size(kExtensions)];
  const std::string name = "input" + extension;
  const fs::path output = work.path() / "out";
  ClearDirectory(work.path());
  fs::create_directory(output);
  {
    std::ofstream out(output / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  try {
    dorvane::testing::ExtractFoundArchive(output.string(), name);
  } catch (const dorvane::Error&) {
    // A file that cannot be created (a name too long, a part that is a file) is an error.
  }
  for (const auto& entry : fs::directory_iterator(work.path())) {
    if (entry.path() != output) std::abort();
  }
  return 0;
}
