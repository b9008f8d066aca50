// A gzip stream decoded as it comes: compressed bytes in, decompressed bytes out, member after
// member, each member's CRC-32 and length checked against its trailer on the way, so the
// caller needs no pass of its own over the data. Memory is fixed by the decoder, whatever the
// stream holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace dorvane {

/// Where a gzip stream stands. Until Finish, kMore means "no fault so far".
enum class GzipVerdict {
  kMore,
  /// Every member decoded and matched its trailer, and the input ended right after the last.
  kComplete,
  /// As kComplete, then only zero bytes to the end (the padding of tapes and some tools).
  kTrailingZeros,
  /// As kComplete, then bytes that do not start another member.
  kTrailingGarbage,
  /// The input ended inside a member (or held nothing).
  kTruncated,
  /// A member's header or its compressed data is not valid.
  kDamaged,
  /// A member's data does not have the CRC-32 its trailer gives.
  kBadCrc,
  /// A member's data does not have the length its trailer gives.
  kBadLength,
};

/// The verdict in words, for an error message ("...: " + text).
std::string_view GzipVerdictText(GzipVerdict verdict);

/// True for the verdicts whose decoded data is the whole of every member.
bool GzipDataIsWhole(GzipVerdict verdict);

/// Whether two decoders' verdicts on one stream agree: equal, or both faults of which one is
/// kDamaged. A stream with faults is judged by the one a decoder comes to first: ISA-L reads a
/// block header whole before judging it, and decodes through Huffman codes that leave some
/// codes unused, which zlib refuses at once; their CRC-32 then tells the data is wrong.
bool GzipVerdictsAgree(GzipVerdict a, GzipVerdict b);

/// The decoders built in; each may be absent from a build.
enum class GzipDecoderKind { kZlib, kIsal };

class GzipMemberDecoder;

class GzipInflater {
 public:
  struct Step {
    size_t consumed = 0;
    size_t produced = 0;
  };

  /// The fastest decoder of the build; null when the build has none.
  static std::unique_ptr<GzipInflater> New();
  /// That decoder; null when the build lacks it.
  static std::unique_ptr<GzipInflater> New(GzipDecoderKind kind);
  explicit GzipInflater(std::unique_ptr<GzipMemberDecoder> decoder);
  ~GzipInflater();
  GzipInflater(const GzipInflater&) = delete;
  GzipInflater& operator=(const GzipInflater&) = delete;

  /// Decodes from input into output. It stops when the output is full, the input is used up
  /// or the verdict is settled; call again with the rest (and room), then Finish.
  Step Inflate(std::span<const unsigned char> input, std::span<unsigned char> output);
  /// The input ended: the verdict on the whole stream.
  GzipVerdict Finish();
  /// kMore while no fault is found; a settled verdict once one is (or after Finish).
  GzipVerdict verdict() const { return verdict_; }

  /// Members decoded and checked so far.
  uint64_t members() const { return members_; }
  /// The last checked member's CRC-32 and length modulo 2^32, as its trailer gives them.
  uint32_t last_member_crc() const { return last_crc_; }
  uint32_t last_member_size() const { return last_size_; }
  /// Decompressed bytes produced, of every member.
  uint64_t total_out() const { return total_out_; }

 private:
  enum class Place { kMember, kAfterMember, kMagicBegun, kZeros };
  /// One step in a member, the magic first when it was taken before the member began.
  Step DecodeMember(std::span<const unsigned char> input, std::span<unsigned char> output);
  /// Looks at bytes after a member: another member, zeros or garbage.
  size_t JudgeAfterMember(std::span<const unsigned char> input);

  std::unique_ptr<GzipMemberDecoder> decoder_;
  Place place_ = Place::kMember;
  GzipVerdict verdict_ = GzipVerdict::kMore;
  size_t magic_fed_ = 2;  // of the magic taken before the member, bytes handed to the decoder
  uint64_t members_ = 0;
  uint64_t member_out_ = 0;
  uint64_t total_out_ = 0;
  uint32_t last_crc_ = 0;
  uint32_t last_size_ = 0;
};

}  // namespace dorvane
