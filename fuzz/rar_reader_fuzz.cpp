// Bytes taken as a RAR archive, extracted into a fresh directory. Beyond crashes it catches
// writes outside the output directory: the work directory may only ever hold the input file
// and the output directory.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "archive/libarchive_reader.h"
#include "archive_file_extraction.h"
#include "platform/error.h"
#include "work_directory.h"

namespace {

namespace fs = std::filesystem;

using dorvane::fuzz::WorkDirectory;

void WriteInput(const fs::path& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static WorkDirectory work("dorvane-fuzz-");
  const fs::path input = work.path() / "input.rar";
  const fs::path output = work.path() / "out";
  WriteInput(input, data, size);
  fs::create_directory(output);
  try {
    std::unique_ptr<dorvane::ArchiveReader> reader =
        dorvane::NewLibarchiveReader(dorvane::ArchiveFormat::kRar);
    dorvane::testing::ExtractArchiveFile(*reader, input.string(), output.string());
  } catch (const dorvane::Error&) {
    // An item that cannot be created ends the extraction; that is not a fault.
  }
  size_t entries = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(work.path())) {
    if (entry.path() != input && entry.path() != output) std::abort();  // escaped the output
    ++entries;
  }
  if (entries != 2) std::abort();
  fs::remove_all(output);
  return 0;
}
