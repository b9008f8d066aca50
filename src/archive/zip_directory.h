// The central directory of a zip, as far as cutting it into pieces needs: where it lies, where
// its entries begin, and the end records of a zip that holds only some of them. A handler
// opened over such a piece holds the items of that piece alone.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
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

/// An entry of a central directory and the offset in the file where it begins: a place a walk
/// over the directory may start from.
struct ZipEntryPlace {
  uint64_t index = 0;
  uint64_t offset = 0;
};

/// The offsets in the file where the entries of the given indices (ascending, from from.index
/// on, at most directory.entries, which gives the directory's end) begin, walking the entries
/// from the one at from (the directory's first by default). Nothing when an entry on the way is
/// damaged or, when the directory's end is asked for, the entries do not fill the directory
/// exactly.
std::optional<std::vector<uint64_t>> ZipEntryOffsets(File& file,
                                                     const ZipCentralDirectory& directory,
                                                     const std::vector<uint64_t>& indices,
                                                     std::optional<ZipEntryPlace> from = {});

/// Entries [begin, end) of a central directory and where they lie in the file: from
/// begin_offset, where the first of them begins, to end_offset, where the next entry (or the
/// directory's end) does.
struct ZipEntryRange {
  uint64_t begin = 0;
  uint64_t end = 0;
  uint64_t begin_offset = 0;
  uint64_t end_offset = 0;
};

/// The ranges between consecutive bounds (ascending entry indices, the last at most
/// directory.entries), with their offsets; nothing where ZipEntryOffsets finds none.
std::optional<std::vector<ZipEntryRange>> ZipEntryRanges(File& file,
                                                         const ZipCentralDirectory& directory,
                                                         const std::vector<uint64_t>& bounds);

/// What a central directory entry stores of its item's data, for items read without the engine.
struct ZipStoredEntry {
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc = 0;
  uint64_t packed_size = 0;
  uint64_t size = 0;
  uint64_t local_offset = 0;
  std::string name;  // the stored bytes
  /// The entry has a zip64 field (its sizes or offset may lie there) or names another disk.
  bool extended = false;
};

/// The entries that fill the bytes of the file from begin to end, in their order; nothing when
/// an entry is damaged, they do not end exactly at end, or they take more than 16 MiB.
std::optional<std::vector<ZipStoredEntry>> ZipStoredEntries(File& file, uint64_t begin,
                                                            uint64_t end);

/// The length of the local header in bytes (which begin at the entry's local offset), when it
/// is a plain one that says of the item exactly what its entry says: signature, flags, method,
/// CRC-32, sizes and name alike, no data descriptor or zip64 field, and every byte of it in
/// bytes; nothing otherwise.
std::optional<size_t> PlainLocalHeaderLength(std::span<const uint8_t> bytes,
                                             const ZipStoredEntry& entry);

/// The end records of a zip whose central directory lies at offset, size bytes of entries
/// long: a zip64 end record and its locator, then the classic end record, which sends a reader
/// to them.
std::string ZipDirectoryEnd(uint64_t offset, uint64_t size, uint64_t entries);

}  // namespace dorvane
