#include "archive/rar_end_block.h"

#include <cstdint>
#include <optional>

#include "archive/crc32.h"

namespace dorvane {
namespace {

constexpr uint8_t kRar4EndType = 0x7B;
constexpr uint64_t kRar5EndType = 5;

uint32_t LittleEndian(std::string_view bytes, size_t at, size_t count) {
  uint32_t value = 0;
  for (size_t i = count; i-- > 0;) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// RAR 1.5 to 4: CRC16 (the low half of the CRC32 of what follows), type, flags, size.
// The flag 0x0001 marks a volume that is not the last of its set.
std::optional<bool> Rar4EndBlockAt(std::string_view tail, size_t at) {
  if (tail.size() - at < 7) return std::nullopt;
  const std::string_view block = tail.substr(at);
  if (static_cast<uint8_t>(block[2]) != kRar4EndType || LittleEndian(block, 5, 2) != block.size() ||
      (Crc32(block.substr(2)) & 0xFFFF) != LittleEndian(block, 0, 2)) {
    return std::nullopt;
  }
  return (LittleEndian(block, 3, 2) & 0x0001) != 0;
}

/// A RAR5 variable-length number: 7 bits a byte, low bits first.
std::optional<uint64_t> ReadVint(std::string_view bytes, size_t& at) {
  uint64_t value = 0;
  for (int shift = 0; at < bytes.size() && shift < 64; shift += 7) {
    const auto byte = static_cast<uint8_t>(bytes[at++]);
    value |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return value;
  }
  return std::nullopt;
}

// RAR5: CRC32 of the header, the header's size, then the header itself, starting with its
// type, its header flags and its end flags, of which 0x0001 marks a volume that is not the last.
std::optional<bool> Rar5EndBlockAt(std::string_view tail, size_t at) {
  if (tail.size() - at < 7) return std::nullopt;
  const std::string_view block = tail.substr(at);
  size_t position = 4;
  const std::optional<uint64_t> size = ReadVint(block, position);
  if (!size || *size != block.size() - position) return std::nullopt;
  const std::optional<uint64_t> type = ReadVint(block, position);
  if (type != kRar5EndType || Crc32(block.substr(4)) != LittleEndian(block, 0, 4)) {
    return std::nullopt;
  }
  const std::optional<uint64_t> header_flags = ReadVint(block, position);
  const std::optional<uint64_t> end_flags = header_flags ? ReadVint(block, position) : std::nullopt;
  return end_flags && (*end_flags & 0x0001) != 0;
}

}  // namespace

std::optional<bool> RarEndBlockNextVolume(std::string_view tail) {
  if (tail.size() > kRarEndBlockMaxSize) tail = tail.substr(tail.size() - kRarEndBlockMaxSize);
  for (size_t at = 0; at < tail.size(); ++at) {
    if (std::optional<bool> next = Rar4EndBlockAt(tail, at)) return next;
    if (std::optional<bool> next = Rar5EndBlockAt(tail, at)) return next;
  }
  return std::nullopt;
}

bool EndsWithRarEndBlock(std::string_view tail) {
  return RarEndBlockNextVolume(tail).has_value();
}

RarVolumeFacts RarVolumeFactsOf(std::string_view head) {
  RarVolumeFacts facts;
  static constexpr std::string_view kRar4Marker("Rar!\x1a\x07\x00", 7);
  static constexpr std::string_view kRar5Marker("Rar!\x1a\x07\x01\x00", 8);
  if (head.starts_with(kRar4Marker) && head.size() >= 7 + 7 &&
      static_cast<uint8_t>(head[7 + 2]) == 0x73) {
    const uint32_t flags = LittleEndian(head, 7 + 3, 2);
    facts.volume = (flags & 0x0001) != 0;
    facts.marked_first = (flags & 0x0100) != 0;
    return facts;
  }
  if (!head.starts_with(kRar5Marker)) return facts;
  size_t position = kRar5Marker.size() + 4;  // the main header's CRC32
  const std::optional<uint64_t> size = ReadVint(head, position);
  const std::optional<uint64_t> type = size ? ReadVint(head, position) : std::nullopt;
  if (type != 1) return facts;
  const std::optional<uint64_t> header_flags = ReadVint(head, position);
  if (header_flags && (*header_flags & 0x0001) != 0) ReadVint(head, position);  // extra size
  if (header_flags && (*header_flags & 0x0002) != 0) ReadVint(head, position);  // data size
  const std::optional<uint64_t> archive_flags =
      header_flags ? ReadVint(head, position) : std::nullopt;
  if (!archive_flags) return facts;
  facts.volume = (*archive_flags & 0x0001) != 0;
  // Every volume but the first carries its number.
  facts.marked_first = facts.volume && (*archive_flags & 0x0002) == 0;
  facts.marked_later = (*archive_flags & 0x0002) != 0;
  return facts;
}

}  // namespace dorvane
