// Bytes taken as an archive of one of several formats (the first byte picks it), extracted
// through the engine into a fresh directory. Beyond crashes it catches writes outside the
// output directory: the work directory may only ever hold the input file and the output.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "archive/archive_factory.h"
#include "archive/format_table.h"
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
  const fs::path input = work.path() / ("input" + extension);
  const fs::path output = work.path() / "out";
  ClearDirectory(work.path());
  fs::create_directory(output);
  {
    std::ofstream out(input, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  try {
    std::unique_ptr<dorvane::ArchiveReader> reader =
        dorvane::NewArchiveReader(*dorvane::ArchiveFormatOf(extension));
    dorvane::testing::ExtractArchiveFile(*reader, input.string(), output.string());
  } catch (const dorvane::Error&) {
    // A file that cannot be created (a name too long, a part that is a file) is an error.
  }
  for (const auto& entry : fs::directory_iterator(work.path())) {
    if (entry.path() != input && entry.path() != output) std::abort();
  }
  return 0;
}
