// Bytes taken as a gzip of a tar and read straight from the decompressed data into a fresh
// directory. Beyond crashes (and the decoding thread left running) it catches writes outside
// the output directory: the work directory may only ever hold the input file and the output.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_factory.h"
#include "archive/item_sink.h"
#include "platform/directory.h"
#include "platform/error.h"
#include "platform/files.h"
#include "work_directory.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static dorvane::fuzz::WorkDirectory work("dorvane-compressed-tar-fuzz-");
  const fs::path input = work.FreshInput("input.tar.gz", data, size);
  const fs::path output = work.output();
  try {
    dorvane::File file = dorvane::File::OpenForReading(input.string());
    const dorvane::Directory root = dorvane::Directory::Open(output.string());
    std::vector<dorvane::FileIdentity> protected_files;
    if (const auto identity = file.Identity()) protected_files.push_back(*identity);
    dorvane::ItemSink sink(root, protected_files);
    dorvane::ExtractCompressedTar(file, dorvane::ArchiveFormat::kGzip, sink);
  } catch (const dorvane::Error&) {
    // A file that cannot be created (a name too long, a part that is a file) is an error.
  }
  work.CheckNothingBeside(input);
  return 0;
}
