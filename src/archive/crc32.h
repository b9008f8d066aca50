// The CRC-32 that gzip, zip and RAR store (polynomial 0xEDB88320, reflected).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dorvane {

/// Continues a CRC-32 over the bytes: start from 0, feed the data in any pieces.
uint32_t Crc32Update(uint32_t crc, const void* data, size_t size);

inline uint32_t Crc32(std::string_view bytes) {
  return Crc32Update(0, bytes.data(), bytes.size());
}

}  // namespace dorvane
