// The central directory of a zip, as far as cutting it into pieces needs: where it lies, where
// its entries begin, and the end records of a zip that holds only some of them. A handler
// opened over such a piece holds the items of that piece alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace dorvane {

/// Where the entries of a zip's central directory lie in the file.
struct ZipCentralDirectory {
  uint64_t offset = 0;  // of the first entry
  uint64_t size = 0;    // of all entries together
  uint64_t entries = 0;
};

/// The central directory of a zip of one volume whose end records (the zip64 ones included)
/// follow the directory directly and end the file, but for the archive comment; nothing for
/// any other layout: data before the archive, a set of volumes, records that disagree.
std::optional<ZipCentralDirectory> FindZipCentralDirectory(File& file);

/// The offsets in the file where the entries of the given indices (ascending, at most
/// directory.entries, which gives the directory's end) begin; nothing when an entry is
/// damaged or the entries do not fill the directory exactly.
std::optional<std::vector<uint64_t>> ZipEntryOffsets(File& file,
                                                     const ZipCentralDirectory& directory,
                                                     const std::vector<uint64_t>& indices);

/// The end records of a zip whose central directory lies at offset, size bytes of entries
/// long: a zip64 end record and its locator, then the classic end record, which sends a reader
/// to them.
std::string ZipDirectoryEnd(uint64_t offset, uint64_t size, uint64_t entries);

}  // namespace dorvane
