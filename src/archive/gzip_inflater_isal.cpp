// ISA-L's inflater for the deflate data, which it decodes and sums the CRC-32 of in one pass;
// the member's header and trailer are read here, with zlib's checks, so both decoders agree
// on every stream.
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdint>

#include "archive/gzip_header.h"
#include "archive/gzip_member_decoder.h"

namespace dorvane {
namespace {

class IsalMemberDecoder final : public GzipMemberDecoder {
 public:
  IsalMemberDecoder() : state_(std::make_unique<inflate_state>()) {
    isal_inflate_init(state_.get());
  }

  void Reset() override {
    header_.Reset();
    stage_ = Stage::kHeader;
    size_ = 0;
    trailer_have_ = 0;
    crc_ = 0;
  }

  Result Decode(std::span<const unsigned char> input, std::span<unsigned char> output) override {
    Result result;
    for (;;) {
      const std::span<const unsigned char> rest = input.subspan(result.consumed);
      switch (stage_) {
        case Stage::kHeader: {
          const GzipHeaderReader::Result header = header_.Read(rest);
          result.consumed += header.consumed;
          if (header.status == GzipHeaderReader::Status::kDamaged)
            return Settled(result, Status::kDamaged);
          if (header.status == GzipHeaderReader::Status::kMore) return result;
          StartDeflate();
          break;
        }
        case Stage::kDeflate: {
          const std::span<unsigned char> room = output.subspan(result.produced);
          const Result step = Inflate(rest, room);
          result.consumed += step.consumed;
          result.produced += step.produced;
          if (step.status != Status::kMore) return Settled(result, step.status);
          if (stage_ == Stage::kDeflate && step.consumed == 0 && step.produced == 0) return result;
          break;
        }
        case Stage::kTrailer: {
          const Status status = ReadTrailer(rest, result.consumed);
          if (status != Status::kMore || result.consumed == input.size()) {
            return Settled(result, status);
          }
          break;
        }
      }
    }
  }

  uint32_t MemberCrc() const override { return crc_; }

 private:
  enum class Stage { kHeader, kDeflate, kTrailer };

  static Result Settled(Result result, Status status) {
    result.status = status;
    return result;
  }

  void StartDeflate() {
    isal_inflate_reset(state_.get());
    // The CRC-32 of the output, summed as it is written, and nothing read after the data.
    state_->crc_flag = ISAL_GZIP_NO_HDR;
    stage_ = Stage::kDeflate;
  }

  Result Inflate(std::span<const unsigned char> input, std::span<unsigned char> output) {
    const uint32_t in_size = static_cast<uint32_t>(std::min<size_t>(input.size(), UINT32_MAX));
    const uint32_t out_size = static_cast<uint32_t>(std::min<size_t>(output.size(), UINT32_MAX));
    state_->next_in = const_cast<uint8_t*>(input.data());
    state_->avail_in = in_size;
    state_->next_out = output.data();
    state_->avail_out = out_size;
    const int code = isal_inflate(state_.get());
    Result result{in_size - state_->avail_in, out_size - state_->avail_out, Status::kMore};
    size_ += result.produced;
    if (code < 0) {
      result.status = Status::kDamaged;
    } else if (state_->block_state == ISAL_BLOCK_FINISH) {
      crc_ = state_->crc;
      stage_ = Stage::kTrailer;
      result.status = TakeHeldBytes();
    }
    return result;
  }

  /// The inflater reads ahead into a bit buffer: the whole bytes it holds after the data's
  /// last bit (the rest of that byte is padding) are the first of the trailer.
  Status TakeHeldBytes() {
    const int held_bits = std::max(state_->read_in_length, 0);
    uint64_t bits = state_->read_in >> (held_bits % 8);
    Status status = Status::kMore;
    for (int i = 0; i < held_bits / 8 && status == Status::kMore; ++i) {
      status = TakeTrailerByte(static_cast<unsigned char>(bits & 0xFF));
      bits >>= 8;
    }
    return status;
  }

  /// Takes trailer bytes from input into consumed, up to the trailer's end or a fault.
  Status ReadTrailer(std::span<const unsigned char> input, size_t& consumed) {
    Status status = Status::kMore;
    for (size_t i = 0; i < input.size() && status == Status::kMore; ++i) {
      status = TakeTrailerByte(input[i]);
      ++consumed;
    }
    return status;
  }

  /// The CRC-32 is checked as soon as it is in, as zlib does, then the length.
  Status TakeTrailerByte(unsigned char byte) {
    trailer_[trailer_have_++] = byte;
    if (trailer_have_ == 4 && WordAt(0) != crc_) return Status::kBadCrc;
    if (trailer_have_ == 8) {
      return WordAt(4) == static_cast<uint32_t>(size_) ? Status::kEnd : Status::kBadLength;
    }
    return Status::kMore;
  }

  uint32_t WordAt(size_t at) const {
    return uint32_t{trailer_[at]} | uint32_t{trailer_[at + 1]} << 8 |
           uint32_t{trailer_[at + 2]} << 16 | uint32_t{trailer_[at + 3]} << 24;
  }

  std::unique_ptr<inflate_state> state_;  // some 30 KiB of tables and history
  GzipHeaderReader header_;
  Stage stage_ = Stage::kHeader;
  uint64_t size_ = 0;
  uint32_t crc_ = 0;
  unsigned char trailer_[8] = {};
  size_t trailer_have_ = 0;
};

}  // namespace

std::unique_ptr<GzipMemberDecoder> NewIsalMemberDecoder() {
  return std::make_unique<IsalMemberDecoder>();
}

}  // namespace dorvane
