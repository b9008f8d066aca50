#include "archive/tar_header.h"

#include <cstdint>

#include "platform/ascii.h"

namespace dorvane {
namespace {

constexpr size_t kChecksumAt = 148;
constexpr size_t kChecksumSize = 8;

}  // namespace

bool IsTarHeader(std::string_view block) {
  if (block.size() < kTarBlockSize || block[0] == '\0') return false;
  // The checksum is octal digits, led by spaces or zeros and ended by a NUL or a space.
  uint32_t stored = 0;
  size_t i = kChecksumAt;
  while (i < kChecksumAt + kChecksumSize && (block[i] == ' ' || block[i] == '0')) ++i;
  bool digits = false;
  for (; i < kChecksumAt + kChecksumSize && block[i] >= '0' && block[i] <= '7'; ++i) {
    stored = stored * 8 + static_cast<uint32_t>(block[i] - '0');
    digits = true;
  }
  if (i < kChecksumAt + kChecksumSize && block[i] != '\0' && block[i] != ' ') return false;
  if (!digits && block[kChecksumAt + kChecksumSize - 2] != '0') return false;
  // Computed with the checksum field as spaces; some old tars summed signed bytes.
  uint32_t unsigned_sum = 0;
  int32_t signed_sum = 0;
  for (size_t k = 0; k < kTarBlockSize; ++k) {
    const bool in_field = k >= kChecksumAt && k < kChecksumAt + kChecksumSize;
    const char byte = in_field ? ' ' : block[k];
    unsigned_sum += static_cast<unsigned char>(byte);
    signed_sum += static_cast<signed char>(byte);
  }
  return stored == unsigned_sum || static_cast<int32_t>(stored) == signed_sum;
}

std::u16string WithTarExtension(std::u16string_view name) {
  static constexpr std::u16string_view kTar = u".tar";
  if (name.size() >= kTar.size()) {
    if (EndsWithIgnoringAsciiCase(name, kTar)) return std::u16string(name);
  }
  return std::u16string(name) + u".tar";
}

}  // namespace dorvane
