// Bytes as a zip whose central directory is found and walked: whatever is found lies inside
// the file, its entries' offsets rise within it (found alike from the first entry or from one
// on the way), and end records made for a directory lead a reader back to that same directory.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/zip_directory.h"
#include "platform/files.h"
#include "work_directory.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static dorvane::fuzz::WorkDirectory work("dorvane-zip-directory-fuzz-");
  const fs::path input = work.path() / "input.zip";
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Write(input, bytes);
  dorvane::File file = dorvane::File::OpenForReading(input.string());
  const auto directory = dorvane::FindZipCentralDirectory(file);
  if (!directory) return 0;
  if (directory->offset > size || directory->size > size - directory->offset) std::abort();
  const std::vector<uint64_t> indices{0, directory->entries / 2, directory->entries};
  if (const auto offsets = dorvane::ZipEntryOffsets(file, *directory, indices)) {
    if (offsets->size() != indices.size() || offsets->front() != directory->offset ||
        offsets->back() != directory->offset + directory->size) {
      std::abort();
    }
    for (size_t i = 1; i < offsets->size(); ++i) {
      if ((*offsets)[i] < (*offsets)[i - 1]) std::abort();
    }
    // A walk from the middle entry finds the same offsets as one from the first.
    const auto rest = dorvane::ZipEntryOffsets(file, *directory, {indices[1], indices[2]},
                                               dorvane::ZipEntryPlace{indices[1], (*offsets)[1]});
    if (!rest || (*rest)[0] != (*offsets)[1] || (*rest)[1] != (*offsets)[2]) std::abort();
    // The ranges between the same entries meet end to end, at the same offsets.
    const auto ranges = dorvane::ZipEntryRanges(file, *directory, indices);
    if (!ranges || ranges->size() != 2) std::abort();
    for (size_t i = 0; i < ranges->size(); ++i) {
      const dorvane::ZipEntryRange& range = (*ranges)[i];
      if (range.begin != indices[i] || range.end != indices[i + 1] ||
          range.begin_offset != (*offsets)[i] || range.end_offset != (*offsets)[i + 1]) {
        std::abort();
      }
    }
  }
  // The directory with end records of its own is found again as it was.
  const fs::path remade = work.path() / "remade.zip";
  Write(remade,
        bytes.substr(0, directory->offset + directory->size) +
            dorvane::ZipDirectoryEnd(directory->offset, directory->size, directory->entries));
  dorvane::File remade_file = dorvane::File::OpenForReading(remade.string());
  const auto again = dorvane::FindZipCentralDirectory(remade_file);
  if (!again || again->offset != directory->offset || again->size != directory->size ||
      again->entries != directory->entries) {
    std::abort();
  }
  return 0;
}
