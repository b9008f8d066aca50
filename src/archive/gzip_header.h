// A gzip member's header read as it comes, with the checks zlib makes of it: the magic, the
// deflate method, no reserved flag, and the header's own CRC-16 when it has one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace dorvane {

class GzipHeaderReader {
 public:
  enum class Status { kMore, kDone, kDamaged };
  struct Result {
    size_t consumed = 0;
    Status status = Status::kMore;
  };

  /// Takes header bytes; kDone stops right after the header, at the compressed data.
  Result Read(std::span<const unsigned char> input);
  void Reset() { *this = GzipHeaderReader(); }

 private:
  enum class Field { kFixed, kExtraLength, kExtra, kName, kComment, kHeaderCrc };
  /// Moves to the next field the flags ask for after the current one.
  void NextField();
  /// Checks a byte of the fixed part once it is in: false when the header cannot be valid.
  bool FixedByteValid(size_t index, unsigned char byte);

  Field field_ = Field::kFixed;
  size_t have_ = 0;    // bytes of the current field read so far
  uint32_t need_ = 0;  // the current field's length, where it has one
  unsigned char flags_ = 0;
  uint32_t crc_ = 0;         // of the header bytes before its CRC-16
  uint32_t stored_crc_ = 0;  // the CRC-16 as read
};

}  // namespace dorvane
