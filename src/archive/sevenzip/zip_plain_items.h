// The plain deflate items of a handler over pieces of a zip's central directory, decoded by a
// decoder of our own instead of the engine's. An item is decoded so only where the engine's
// reading of it is the entry's, its local header says exactly what the entry says and its data
// decodes to the size and CRC-32 given; any other item is the engine's to read and judge, so
// the items, their data and every error are those of the engine's own reading.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "archive/sevenzip/engine_items.h"
#include "archive/zip_directory.h"
#include "archive/zip_item_inflater.h"
#include "platform/files.h"

namespace dorvane::sevenzip {

class PlainZipItems {
 public:
  /// For a handler opened over exactly these entries' bytes, its items by index; data_end is
  /// where the entries' data must end (the central directory's start). Null where the build
  /// has no decoder of its own.
  static std::unique_ptr<PlainZipItems> New(std::shared_ptr<File> file,
                                            std::vector<ZipStoredEntry> entries, uint64_t data_end);

  /// The data of the handler's item index, when it is plain; nothing when the engine is to
  /// read it. The bytes stay until the next call.
  std::optional<std::span<const uint8_t>> Decode(uint32_t index, ItemProperties& properties);

 private:
  PlainZipItems(std::shared_ptr<File> file, std::vector<ZipStoredEntry> entries, uint64_t data_end,
                std::unique_ptr<ZipItemInflater> inflater);
  /// True when the engine gives the item the entry's place, sizes and CRC-32.
  bool EngineReadsEntry(uint32_t index, const ZipStoredEntry& entry,
                        ItemProperties& properties) const;
  /// The file's bytes from offset on, size of them; nothing where the file ends before.
  std::optional<std::span<const uint8_t>> Bytes(uint64_t offset, size_t size);

  std::shared_ptr<File> file_;
  std::vector<ZipStoredEntry> entries_;
  std::vector<bool> ambiguous_;  // another entry's data lies at the same place
  uint64_t data_end_;
  std::unique_ptr<ZipItemInflater> inflater_;
  // The items follow one another in the file: it is read in blocks.
  std::vector<uint8_t> buffer_;
  uint64_t buffer_start_ = 0;
  std::vector<uint8_t> data_;  // the last item decoded, at its start
};

}  // namespace dorvane::sevenzip
