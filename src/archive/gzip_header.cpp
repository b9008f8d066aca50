/*
 * Walks a gzip header one byte at a time as a state machine, so a header may be split between
 * calls at any byte. Read hands each byte to the current field, and NextField picks the following
 * field from the flags; the flags, the running CRC and the position in the field stay in the
 * object between calls. After kDone or kDamaged, Reset must come before another header.
 */
#include "archive/gzip_header.h"

#include "archive/crc32.h"

namespace dorvane {
namespace {

constexpr size_t kFixedSize = 10;  // magic, method, flags, time, extra flags, system
constexpr unsigned char kDeflate = 8;
constexpr unsigned char kExtraFlag = 0x04;
constexpr unsigned char kNameFlag = 0x08;
constexpr unsigned char kCommentFlag = 0x10;
constexpr unsigned char kHeaderCrcFlag = 0x02;
constexpr unsigned char kReservedFlags = 0xE0;

}  // namespace

bool GzipHeaderReader::FixedByteValid(size_t index, unsigned char byte) {
  switch (index) {
    case 0:
      return byte == 0x1F;
    case 1:
      return byte == 0x8B;
    case 2:
      return byte == kDeflate;
    case 3:
      flags_ = byte;
      return (byte & kReservedFlags) == 0;
    default:
      return true;
  }
}

void GzipHeaderReader::NextField() {
  have_ = 0;
  need_ = 0;
  // Each case tests for the next optional field and falls through when its flag is clear, which
  // keeps the fields in the format's order. With flags 0x18, kFixed leads to kName and kName to
  // kComment.
  const auto after = [&](Field field) {
    switch (field) {
      case Field::kFixed:
        if (flags_ & kExtraFlag) return Field::kExtraLength;
        [[fallthrough]];
      case Field::kExtraLength:
      case Field::kExtra:
        if (flags_ & kNameFlag) return Field::kName;
        [[fallthrough]];
      case Field::kName:
        if (flags_ & kCommentFlag) return Field::kComment;
        [[fallthrough]];
      case Field::kComment:
        if (flags_ & kHeaderCrcFlag) return Field::kHeaderCrc;
        [[fallthrough]];
      default:
        return Field::kHeaderCrc;
    }
  };
  field_ = field_ == Field::kExtraLength ? Field::kExtra : after(field_);
}

GzipHeaderReader::Result GzipHeaderReader::Read(std::span<const unsigned char> input) {
  Result result;
  for (const unsigned char byte : input) {
    // Done before the switch can move field_, so the last byte ahead of the CRC-16 still counts
    // and the CRC-16's own bytes do not.
    if (field_ != Field::kHeaderCrc) crc_ = Crc32Update(crc_, &byte, 1);
    ++result.consumed;
    ++have_;
    switch (field_) {
      case Field::kFixed:
        if (!FixedByteValid(have_ - 1, byte)) {
          result.status = Status::kDamaged;
          return result;
        }
        if (have_ == kFixedSize) NextField();
        break;
      case Field::kExtraLength:
        need_ |= uint32_t{byte} << (8 * (have_ - 1));
        if (have_ == 2) {
          // NextField clears need_, so the length is carried across it. The bytes 05 01 give
          // 0x0105, or 261. A zero length has to leave kExtra at once, because have_ is already 1
          // at the first comparison there.
          const uint32_t length = need_;
          NextField();
          need_ = length;
          if (length == 0) NextField();
        }
        break;
      case Field::kExtra:
        if (have_ == need_) NextField();
        break;
      case Field::kName:
      case Field::kComment:
        if (byte == 0) NextField();
        break;
      case Field::kHeaderCrc:
        stored_crc_ |= uint32_t{byte} << (8 * (have_ - 1));
        if (have_ == 2) {
          result.status = stored_crc_ == (crc_ & 0xFFFF) ? Status::kDone : Status::kDamaged;
          return result;
        }
        break;
    }
    // A field the flags leave out ends the header when it comes to the CRC-16 unasked.
    if (field_ == Field::kHeaderCrc && !(flags_ & kHeaderCrcFlag)) {
      result.status = Status::kDone;
      return result;
    }
  }
  return result;
}

}  // namespace dorvane
