/*
 * Decodes deflated zip items in memory, handing back an item's bytes only when the directory
 * entry, the engine's properties, the local header and the inflated result all agree. Any
 * mismatch, failed read or shortage of memory while decoding yields nullopt rather than an error.
 * Decode takes its input through Bytes, which keeps one block of the file, and inflates into a
 * buffer that is reused from item to item. That shared state means one object must not decode on
 * two threads at once.
 */
#include "archive/sevenzip/zip_plain_items.h"

#include <algorithm>
#include <new>
#include <utility>

namespace dorvane::sevenzip {
namespace {

constexpr uint16_t kDeflate = 8;
// The file is read this much at a time: many small items at once, few system calls.
constexpr size_t kReadBlock = 64 * 1024;
// A local header's fixed part and its longest name and extra field.
constexpr size_t kLocalHeaderMax = 30 + 2 * 0xFFFF;

}  // namespace

std::unique_ptr<PlainZipItems> PlainZipItems::New(std::shared_ptr<File> file,
                                                  std::vector<ZipStoredEntry> entries,
                                                  uint64_t data_end) {
  std::unique_ptr<ZipItemInflater> inflater = ZipItemInflater::New();
  if (!inflater) return nullptr;
  return std::unique_ptr<PlainZipItems>(
      new PlainZipItems(std::move(file), std::move(entries), data_end, std::move(inflater)));
}

PlainZipItems::PlainZipItems(std::shared_ptr<File> file, std::vector<ZipStoredEntry> entries,
                             uint64_t data_end, std::unique_ptr<ZipItemInflater> inflater)
    : file_(std::move(file)),
      entries_(std::move(entries)),
      ambiguous_(entries_.size(), false),
      data_end_(data_end),
      inflater_(std::move(inflater)) {
  // Where two entries share a place, the engine's item of that place might be either.
  std::vector<std::pair<uint64_t, size_t>> places;
  places.reserve(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) places.emplace_back(entries_[i].local_offset, i);
  std::sort(places.begin(), places.end());
  // Sorting puts equal offsets side by side, so comparing neighbours finds every clash: offsets 0,
  // 90, 0 mark entries 0 and 2.
  for (size_t i = 1; i < places.size(); ++i) {
    if (places[i].first == places[i - 1].first) {
      ambiguous_[places[i].second] = true;
      ambiguous_[places[i - 1].second] = true;
    }
  }
}

// The index must mean the same item in entries_ and in properties. The span returned points into
// data_, so use it before the next Decode.
std::optional<std::span<const uint8_t>> PlainZipItems::Decode(uint32_t index,
                                                              ItemProperties& properties) try {
  if (index >= entries_.size() || ambiguous_[index]) return std::nullopt;
  const ZipStoredEntry& entry = entries_[index];
  if (entry.method != kDeflate || entry.packed_size > ZipItemInflater::kMaxItemSize ||
      entry.size > ZipItemInflater::kMaxItemSize || !EngineReadsEntry(index, entry, properties)) {
    return std::nullopt;
  }
  const std::optional<std::span<const uint8_t>> fixed = Bytes(entry.local_offset, 30);
  if (!fixed) return std::nullopt;
  // The name and extra lengths are little-endian and come from the local header itself: bytes 26
  // to 29 of 5, 0, 28, 0 give 30 + 5 + 28 = 63.
  const size_t header_size = 30 + size_t{(*fixed)[26]} + (size_t{(*fixed)[27]} << 8) +
                             size_t{(*fixed)[28]} + (size_t{(*fixed)[29]} << 8);
  const auto packed = static_cast<size_t>(entry.packed_size);
  if (header_size > kLocalHeaderMax || entry.local_offset + header_size + packed > data_end_) {
    return std::nullopt;
  }
  // This call may refill the buffer and invalidate fixed, so only header_size is carried past it.
  const std::optional<std::span<const uint8_t>> bytes =
      Bytes(entry.local_offset, header_size + packed);
  if (!bytes || PlainLocalHeaderLength(*bytes, entry) != header_size) return std::nullopt;
  const std::optional<ZipItemInflater::Inflated> inflated =
      inflater_->InflateWhole(bytes->subspan(header_size), entry.size, data_);
  if (!inflated || inflated->size != entry.size || inflated->crc != entry.crc) return std::nullopt;
  return std::span<const uint8_t>(data_.data(), static_cast<size_t>(inflated->size));
} catch (const std::bad_alloc&) {
  return std::nullopt;  // short of memory for the item's bytes: the engine decodes it
}

bool PlainZipItems::EngineReadsEntry(uint32_t index, const ZipStoredEntry& entry,
                                     ItemProperties& properties) const {
  return properties.UInt64Property(index, kpidOffset) == entry.local_offset &&
         properties.UInt64Property(index, kpidSize) == entry.size &&
         properties.UInt64Property(index, kpidPackSize) == entry.packed_size &&
         properties.UInt64Property(index, kpidCrc) == entry.crc;
}

// The span returned lasts until a later call refills the buffer.
std::optional<std::span<const uint8_t>> PlainZipItems::Bytes(uint64_t offset, size_t size) {
  // Subtracting only after the order is checked keeps the unsigned arithmetic from wrapping. With
  // 65536 bytes held from 1000, a request for 100 at 1030 leaves 65506 and needs no read.
  if (offset < buffer_start_ || offset - buffer_start_ > buffer_.size() ||
      buffer_.size() - (offset - buffer_start_) < size) {
    buffer_.resize(std::max(size, kReadBlock));
    size_t have = 0;
    // A read may come back short, so it repeats until size bytes are there; the rest of the block
    // is a bonus.
    while (have < size) {
      const int64_t got =
          file_->ReadAt(buffer_.data() + have, buffer_.size() - have, offset + have);
      if (got <= 0) break;
      have += static_cast<size_t>(got);
    }
    // Trimmed to what was read, so that later calls never take unfilled bytes for file data.
    buffer_.resize(have);
    buffer_start_ = offset;
    if (have < size) return std::nullopt;
  }
  return std::span<const uint8_t>(buffer_).subspan(static_cast<size_t>(offset - buffer_start_),
                                                   size);
}

}  // namespace dorvane::sevenzip
