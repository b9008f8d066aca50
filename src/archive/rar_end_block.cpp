#include "archive/rar_end_block.h"

#include <cstdint>
#include <optional>

namespace dorvane {
namespace {

constexpr uint8_t kRar4EndType = 0x7B;
constexpr uint64_t kRar5EndType = 5;

uint32_t Crc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (char c : bytes) {
    crc ^= static_cast<uint8_t>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

uint32_t LittleEndian(std::string_view bytes, size_t at, size_t count) {
  uint32_t value = 0;
  for (size_t i = count; i-- > 0;) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// RAR 1.5 to 4: CRC16 (the low half of the CRC32 of what follows), type, flags, size.
bool IsRar4EndBlockAt(std::string_view tail, size_t at) {
  if (tail.size() - at < 7) return false;
  const std::string_view block = tail.substr(at);
  return static_cast<uint8_t>(block[2]) == kRar4EndType &&
         LittleEndian(block, 5, 2) == block.size() &&
         (Crc32(block.substr(2)) & 0xFFFF) == LittleEndian(block, 0, 2);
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

// RAR5: CRC32 of the header, the header's size, then the header itself, starting with its type.
bool IsRar5EndBlockAt(std::string_view tail, size_t at) {
  if (tail.size() - at < 7) return false;
  const std::string_view block = tail.substr(at);
  size_t position = 4;
  const std::optional<uint64_t> size = ReadVint(block, position);
  if (!size || *size != block.size() - position) return false;
  const std::optional<uint64_t> type = ReadVint(block, position);
  return type == kRar5EndType && Crc32(block.substr(4)) == LittleEndian(block, 0, 4);
}

}  // namespace

bool EndsWithRarEndBlock(std::string_view tail) {
  if (tail.size() > kRarEndBlockMaxSize) tail = tail.substr(tail.size() - kRarEndBlockMaxSize);
  for (size_t at = 0; at < tail.size(); ++at) {
    if (IsRar4EndBlockAt(tail, at) || IsRar5EndBlockAt(tail, at)) return true;
  }
  return false;
}

}  // namespace dorvane
