// The decoders of one gzip member behind GzipInflater: each reads a member from its magic to
// its trailer and checks the trailer against the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace dorvane {

class GzipMemberDecoder {
 public:
  enum class Status { kMore, kEnd, kDamaged, kBadCrc, kBadLength };
  struct Result {
    size_t consumed = 0;
    size_t produced = 0;
    Status status = Status::kMore;
  };
  virtual ~GzipMemberDecoder() = default;
  /// Ready for a new member.
  virtual void Reset() = 0;
  /// Decodes as much as input and output allow. kMore with input left means the output is
  /// full; kEnd means the trailer matched, and consumed stops right after it.
  virtual Result Decode(std::span<const unsigned char> input, std::span<unsigned char> output) = 0;
  /// After kEnd: the member's CRC-32, as its trailer gave it and its data proved.
  virtual uint32_t MemberCrc() const = 0;
};

// Each is defined where the build has its library (DORVANE_GZIP_ZLIB, DORVANE_GZIP_ISAL).
std::unique_ptr<GzipMemberDecoder> NewZlibMemberDecoder();
std::unique_ptr<GzipMemberDecoder> NewIsalMemberDecoder();

}  // namespace dorvane
