// Bytes taken as a gzip of a tar, extracted as a run extracts a compressed tar found alone in its
// pass: by the archive job, whose reader reads the tar straight from the decompressed data and
// falls back to writing the tar out; a gzip of one other file is decoded by the inflater, and
// by the engine where that falls short. Beyond crashes (and the decoding thread left running) it
// catches writes outside the output directory: the work directory may only ever hold the
// output directory, where the input lies.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive_file_extraction.h"
#include "platform/error.h"
#include "work_directory.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static dorvane::fuzz::WorkDirectory work("dorvane-compressed-tar-fuzz-");
  const fs::path output = work.output();
  for (const auto& entry : fs::directory_iterator(work.path())) fs::remove_all(entry.path());
  fs::create_directory(output);
  {
    std::ofstream out(output / "input.tar.gz", std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    dorvane::testing::ExtractFoundArchive(output.string(), "input.tar.gz");
  } catch (const dorvane::Error&) {
    // A file that cannot be created (a name too long, a part that is a file) is an error.
  }
  for (const auto& entry : fs::directory_iterator(work.path())) {
    if (entry.path() != output) std::abort();
  }
  return 0;
}
