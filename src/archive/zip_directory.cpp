/*
 * Locates a zip's central directory, walks its entries and writes the end records for one. The
 * place that FindZipCentralDirectory returns is what ZipEntryOffsets and ZipEntryRanges walk,
 * header by header; the offsets they give bound the bytes that ZipStoredEntries parses.
 * PlainLocalHeaderLength then holds one parsed entry against its local header. The readers answer
 * with nothing as soon as a check fails, never with a partial result, and no state is kept between
 * calls.
 */
#include "archive/zip_directory.h"

#include <algorithm>
#include <cstdint>

namespace dorvane {
namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kEntrySignature = 0x02014b50;
constexpr size_t kEndSize = 22;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kEntryFixedSize = 46;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kLocalFixedSize = 30;
constexpr size_t kMaxComment = 0xFFFF;
constexpr uint16_t kZip64ExtraId = 0x0001;
// Flags of an item read only by the engine: encrypted, sizes in a data descriptor, strong
// encryption, masked local header.
constexpr uint16_t kEngineOnlyFlags = 0x0001 | 0x0008 | 0x0040 | 0x2000;
// The directory is walked through a window of this size.
constexpr size_t kWindow = 1 << 20;
// Stored entries are read whole, as long as they are no longer than this.
constexpr uint64_t kMaxStoredEntriesBytes = 16 << 20;

// Little-endian, so the bytes 50 4B 03 04 give 0x04034B50. The caller must have checked that count
// bytes are there; count is at most 8.
uint64_t Le(const uint8_t* bytes, size_t count) {
  uint64_t value = 0;
  for (size_t i = count; i > 0; --i) value = (value << 8) | bytes[i - 1];
  return value;
}

// The inverse of Le: the low byte goes first. A count above 8 would shift by more than the value's
// width.
void Put(std::string& out, uint64_t value, size_t count) {
  for (size_t i = 0; i < count; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

/// Exactly size bytes at offset, or false.
bool ReadExactly(File& file, void* buffer, size_t size, uint64_t offset) {
  // A read may return fewer bytes than asked, so it is repeated from where it stopped. A size of 0
  // succeeds without touching the file.
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    const int64_t got = file.ReadAt(bytes, size, offset);
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

/// The directory the zip64 records before the classic end record at end_offset describe.
std::optional<ZipCentralDirectory> FromZip64Records(File& file, uint64_t end_offset) {
  // Keeps the subtractions below from wrapping when the file is too short for both records.
  if (end_offset < kZip64LocatorSize + kZip64EndSize) return std::nullopt;
  uint8_t locator[kZip64LocatorSize];
  const uint64_t locator_offset = end_offset - kZip64LocatorSize;
  // The locator must put the zip64 record on disk 0 and count one disk in all.
  if (!ReadExactly(file, locator, sizeof locator, locator_offset) ||
      Le(locator, 4) != kZip64LocatorSignature || Le(locator + 4, 4) != 0 ||
      Le(locator + 16, 4) != 1) {
    return std::nullopt;
  }
  const uint64_t record_offset = Le(locator + 8, 8);
  uint8_t record[kZip64EndSize];
  // The record must fit whole before the locator. Its size field leaves out its own first 12
  // bytes, so a 56-byte record without extensible data has to say 44.
  if (record_offset > locator_offset - kZip64EndSize ||
      !ReadExactly(file, record, sizeof record, record_offset) ||
      Le(record, 4) != kZip64EndSignature ||
      // The record (with any extensible data) ends where the locator begins.
      Le(record + 4, 8) != locator_offset - record_offset - 12 || Le(record + 16, 4) != 0 ||
      Le(record + 20, 4) != 0 || Le(record + 24, 8) != Le(record + 32, 8)) {
    return std::nullopt;
  }
  const ZipCentralDirectory directory{Le(record + 48, 8), Le(record + 40, 8), Le(record + 32, 8)};
  // The directory must end exactly where the record starts. Testing the offset first keeps the
  // subtraction from wrapping.
  if (directory.offset > record_offset || directory.size != record_offset - directory.offset) {
    return std::nullopt;
  }
  return directory;
}

/// True when the extra field holds a zip64 field, or is not a run of whole fields.
bool HasZip64Field(const uint8_t* extra, size_t size) {
  // Each field is a 2-byte id, a 2-byte length and its data. A field with 5 data bytes fills a
  // 9-byte extra and gives false; in an 11-byte extra it leaves 2 stray bytes and gives true, so
  // that callers don't take a malformed extra for a plain one.
  while (size >= 4) {
    const auto id = static_cast<uint16_t>(Le(extra, 2));
    const auto length = static_cast<size_t>(Le(extra + 2, 2));
    if (id == kZip64ExtraId || length > size - 4) return true;
    extra += 4 + length;
    size -= 4 + length;
  }
  return size != 0;
}

/// Reads the directory through a window, an entry header at a time.
class EntryWalker {
 public:
  /// From the entry at start, within the directory.
  EntryWalker(File& file, const ZipCentralDirectory& directory, uint64_t start)
      : file_(file), end_(directory.offset + directory.size), position_(start) {}

  uint64_t position() const { return position_; }

  /// Steps over the entry at the position; false when it is damaged or overruns the end.
  bool Step() {
    // What is left is compared by subtraction, as the position never passes the end; adding to the
    // position could overflow instead.
    if (end_ - position_ < kEntryFixedSize) return false;
    const uint8_t* header = Bytes(kEntryFixedSize);
    if (header == nullptr || Le(header, 4) != kEntrySignature) return false;
    // Name, extra field and comment are only stepped over. An entry can be nearly 200 KB long, yet
    // just its fixed 46 bytes have to be in the window.
    const uint64_t length =
        kEntryFixedSize + Le(header + 28, 2) + Le(header + 30, 2) + Le(header + 32, 2);
    if (end_ - position_ < length) return false;
    position_ += length;
    return true;
  }

 private:
  const uint8_t* Bytes(size_t count) {
    // A header that straddles the window's end makes the window start afresh at the position, so
    // the header is always contiguous. The pointer returned holds only until the next call.
    if (position_ < window_start_ || position_ + count > window_start_ + window_.size()) {
      window_.resize(static_cast<size_t>(std::min<uint64_t>(kWindow, end_ - position_)));
      // Near the directory's end the window shrinks to what is left. After a failed read it is
      // emptied, so stale bytes can't be taken for a header.
      if (window_.size() < count ||
          !ReadExactly(file_, window_.data(), window_.size(), position_)) {
        window_.clear();
        return nullptr;
      }
      window_start_ = position_;
    }
    return window_.data() + (position_ - window_start_);
  }

  File& file_;
  uint64_t end_;
  uint64_t position_;
  std::vector<uint8_t> window_;
  uint64_t window_start_ = 0;
};

}  // namespace

std::optional<ZipCentralDirectory> FindZipCentralDirectory(File& file) {
  const std::optional<uint64_t> file_size = file.Size();
  if (!file_size || *file_size < kEndSize) return std::nullopt;
  // The comment's length has 16 bits, so the end record starts within the last 22 + 65535 = 65557
  // bytes.
  const size_t tail_size =
      static_cast<size_t>(std::min<uint64_t>(*file_size, kEndSize + kMaxComment));
  const uint64_t tail_offset = *file_size - tail_size;
  std::vector<uint8_t> tail(tail_size);
  if (!ReadExactly(file, tail.data(), tail.size(), tail_offset)) return std::nullopt;
  // The last record whose comment ends the file.
  for (size_t at = tail_size - kEndSize + 1; at-- > 0;) {
    const uint8_t* end = tail.data() + at;
    // The signature may also occur by chance inside a comment, so the comment length must reach
    // the file's end too: with a 5-byte comment, the record starts 27 bytes before it.
    if (Le(end, 4) != kEndSignature || at + kEndSize + Le(end + 20, 2) != tail_size) continue;
    const uint64_t end_offset = tail_offset + at;
    // One volume: this disk is the first, and holds the whole directory.
    if (Le(end + 4, 2) != 0 || Le(end + 6, 2) != 0 || Le(end + 8, 2) != Le(end + 10, 2)) {
      return std::nullopt;
    }
    const ZipCentralDirectory classic{Le(end + 16, 4), Le(end + 12, 4), Le(end + 10, 2)};
    // A field at its maximum says that the real value stands in the zip64 record.
    if (classic.entries == 0xFFFF || classic.size == 0xFFFFFFFF || classic.offset == 0xFFFFFFFF) {
      return FromZip64Records(file, end_offset);
    }
    // The directory must touch this record. A zip with bytes put in front of it and its offsets
    // left alone fails this test.
    if (classic.offset > end_offset || classic.size != end_offset - classic.offset) {
      // A zip64 end record may stand between the directory and this one.
      return FromZip64Records(file, end_offset);
    }
    return classic;
  }
  return std::nullopt;
}

std::optional<std::vector<uint64_t>> ZipEntryOffsets(File& file,
                                                     const ZipCentralDirectory& directory,
                                                     const std::vector<uint64_t>& indices,
                                                     std::optional<ZipEntryPlace> from) {
  const ZipEntryPlace start = from.value_or(ZipEntryPlace{0, directory.offset});
  // Indices must ascend, but may repeat, and none may lie before the start. An index equal to the
  // number of entries is allowed and stands for the directory's end. The given start is checked
  // only for lying within the directory; that it is an entry's place shows at the first Step.
  if (!std::is_sorted(indices.begin(), indices.end()) ||
      (!indices.empty() && (indices.front() < start.index || indices.back() > directory.entries)) ||
      start.index > directory.entries || start.offset < directory.offset ||
      start.offset - directory.offset > directory.size) {
    return std::nullopt;
  }
  std::vector<uint64_t> offsets;
  EntryWalker walker(file, directory, start.offset);
  auto wanted = indices.begin();
  for (uint64_t index = start.index; index < directory.entries && wanted != indices.end();
       ++index) {
    // A repeated index gets its offset once for each time it is asked for, so offsets stay
    // parallel to indices.
    for (; wanted != indices.end() && *wanted == index; ++wanted) {
      offsets.push_back(walker.position());
    }
    // Entries from the last one wanted onwards are not read, so damage there goes unnoticed.
    if (wanted == indices.end()) break;  // the rest of the directory is not asked for
    if (!walker.Step()) return std::nullopt;
  }
  if (wanted == indices.end()) return offsets;
  // Only the directory's end is left: the entries must end exactly there.
  if (walker.position() != directory.offset + directory.size) return std::nullopt;
  // With 3 entries and indices {0, 3}, the loop above gives the first offset and steps over all
  // three; this gives the end.
  for (; wanted != indices.end(); ++wanted) offsets.push_back(walker.position());
  return offsets;
}

std::optional<std::vector<ZipEntryRange>> ZipEntryRanges(File& file,
                                                         const ZipCentralDirectory& directory,
                                                         const std::vector<uint64_t>& bounds) {
  const std::optional<std::vector<uint64_t>> offsets = ZipEntryOffsets(file, directory, bounds);
  if (!offsets) return std::nullopt;
  std::vector<ZipEntryRange> ranges;
  // Neighbouring bounds pair up: {0, 10, 25} gives entries 0 to 9 and 10 to 24. Fewer than two
  // bounds give no ranges, and i + 1 keeps an empty list from wrapping.
  for (size_t i = 0; i + 1 < bounds.size(); ++i) {
    ranges.push_back({bounds[i], bounds[i + 1], (*offsets)[i], (*offsets)[i + 1]});
  }
  return ranges;
}

std::optional<std::vector<ZipStoredEntry>> ZipStoredEntries(File& file, uint64_t begin,
                                                            uint64_t end) {
  // The limit is tested before the buffer is allocated. Both ends must fall on entry boundaries,
  // or the parse below fails; an empty range gives an empty list.
  if (end < begin || end - begin > kMaxStoredEntriesBytes) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(end - begin));
  if (!ReadExactly(file, bytes.data(), bytes.size(), begin)) return std::nullopt;
  std::vector<ZipStoredEntry> entries;
  for (size_t at = 0; at < bytes.size();) {
    const uint8_t* header = bytes.data() + at;
    // The size is tested before the signature, so no field is read past the buffer.
    if (bytes.size() - at < kEntryFixedSize || Le(header, 4) != kEntrySignature) {
      return std::nullopt;
    }
    const auto name_size = static_cast<size_t>(Le(header + 28, 2));
    const auto extra_size = static_cast<size_t>(Le(header + 30, 2));
    const size_t length = kEntryFixedSize + name_size + extra_size + Le(header + 32, 2);
    if (bytes.size() - at < length) return std::nullopt;
    ZipStoredEntry entry;
    entry.flags = static_cast<uint16_t>(Le(header + 8, 2));
    entry.method = static_cast<uint16_t>(Le(header + 10, 2));
    entry.crc = static_cast<uint32_t>(Le(header + 16, 4));
    entry.packed_size = Le(header + 20, 4);
    entry.size = Le(header + 24, 4);
    entry.local_offset = Le(header + 42, 4);
    // The name's bytes are copied as stored, without decoding, so that they can be compared with
    // the local header's.
    entry.name.assign(reinterpret_cast<const char*>(header + kEntryFixedSize), name_size);
    // The 32-bit values are kept as read even where they only point to a zip64 field; extended
    // warns that they may not be the real ones. A start on another disk sets it too.
    entry.extended = entry.packed_size == 0xFFFFFFFF || entry.size == 0xFFFFFFFF ||
                     entry.local_offset == 0xFFFFFFFF || Le(header + 34, 2) != 0 ||
                     HasZip64Field(header + kEntryFixedSize + name_size, extra_size);
    entries.push_back(std::move(entry));
    at += length;
  }
  return entries;
}

std::optional<size_t> PlainLocalHeaderLength(std::span<const uint8_t> bytes,
                                             const ZipStoredEntry& entry) {
  // With sizes in a data descriptor or a masked header, the local fields needn't repeat the
  // entry's, so such items are turned away before any comparison.
  if (entry.extended || (entry.flags & kEngineOnlyFlags) != 0) return std::nullopt;
  const uint8_t* header = bytes.data();
  // The length test comes first and guards the reads after it. Version and time are not compared.
  if (bytes.size() < kLocalFixedSize || Le(header, 4) != kLocalSignature ||
      Le(header + 6, 2) != entry.flags || Le(header + 8, 2) != entry.method ||
      Le(header + 14, 4) != entry.crc || Le(header + 18, 4) != entry.packed_size ||
      Le(header + 22, 4) != entry.size || Le(header + 26, 2) != entry.name.size()) {
    return std::nullopt;
  }
  const size_t name_size = entry.name.size();
  // The local extra field has a length of its own, which may differ from the directory's, so it
  // has to be read here to find the data.
  const auto extra_size = static_cast<size_t>(Le(header + 28, 2));
  const size_t length = kLocalFixedSize + name_size + extra_size;
  // The whole header must be in bytes before its name and extra field are looked at; a caller that
  // passes too few gets nothing, just as for a mismatch.
  if (bytes.size() < length ||
      entry.name.compare(0, name_size, reinterpret_cast<const char*>(header + kLocalFixedSize),
                         name_size) != 0 ||
      HasZip64Field(header + kLocalFixedSize + name_size, extra_size)) {
    return std::nullopt;
  }
  // Counted from the start of bytes, this is where the item's packed data begins.
  return length;
}

// The result must be written right behind the directory. With offset 1000 and size 200, the zip64
// record lands at 1200, the locator at 1256 and the classic record at 1276, 98 bytes in all.
// FindZipCentralDirectory reads the same values back.
std::string ZipDirectoryEnd(uint64_t offset, uint64_t size, uint64_t entries) {
  std::string records;
  const uint64_t record_offset = offset + size;
  Put(records, kZip64EndSignature, 4);
  // 44: the size leaves out the signature and this field itself.
  Put(records, kZip64EndSize - 12, 8);
  Put(records, 45, 2), Put(records, 45, 2);  // made by, needed to read: zip64
  Put(records, 0, 4), Put(records, 0, 4);    // this disk, the directory's disk
  // The entries on this disk and in all, equal as there is one volume.
  Put(records, entries, 8), Put(records, entries, 8);
  Put(records, size, 8), Put(records, offset, 8);
  Put(records, kZip64LocatorSignature, 4);
  Put(records, 0, 4);
  // An absolute place in the file, so the records can't be moved without being built again.
  Put(records, record_offset, 8);
  Put(records, 1, 4);  // disks
  Put(records, kEndSignature, 4);
  Put(records, 0, 2), Put(records, 0, 2);
  // Every field at its most: the zip64 record holds the values.
  Put(records, 0xFFFF, 2), Put(records, 0xFFFF, 2);
  Put(records, 0xFFFFFFFF, 4), Put(records, 0xFFFFFFFF, 4);
  Put(records, 0, 2);  // no comment
  return records;
}

}  // namespace dorvane
