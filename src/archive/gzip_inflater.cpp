/*
 * Decodes gzip members that follow one another into one run of bytes and judges how the data ends.
 * Inflate alternates between DecodeMember, which drives the member decoder, and JudgeAfterMember,
 * which tells from the bytes after a member whether another begins; place_ says which of them is
 * due. Once verdict_ leaves kMore, Inflate takes and makes nothing more. Finish belongs after the
 * last input, where it turns the place reached into the verdict.
 */
#include "archive/gzip_inflater.h"

#include <array>

#include "archive/gzip_member_decoder.h"

namespace dorvane {
namespace {

constexpr std::array<unsigned char, 2> kMagic = {0x1F, 0x8B};

GzipVerdict VerdictOf(GzipMemberDecoder::Status status) {
  switch (status) {
    case GzipMemberDecoder::Status::kBadCrc:
      return GzipVerdict::kBadCrc;
    case GzipMemberDecoder::Status::kBadLength:
      return GzipVerdict::kBadLength;
    // DecodeMember handles kMore and kEnd itself, so what arrives here is a failure that has no
    // verdict of its own.
    default:
      return GzipVerdict::kDamaged;
  }
}

}  // namespace

std::string_view GzipVerdictText(GzipVerdict verdict) {
  switch (verdict) {
    case GzipVerdict::kMore:
      return "the gzip data is not read to its end";
    case GzipVerdict::kComplete:
      return "the gzip data is whole";
    case GzipVerdict::kTrailingZeros:
      return "the gzip data is whole, followed by zero bytes";
    case GzipVerdict::kTrailingGarbage:
      return "bytes that are not gzip data follow the last member";
    case GzipVerdict::kTruncated:
      return "unexpected end of the gzip data (the file is cut short)";
    case GzipVerdict::kDamaged:
      return "the gzip data is damaged";
    case GzipVerdict::kBadCrc:
      return "a gzip member's data does not match its CRC-32";
    case GzipVerdict::kBadLength:
      return "a gzip member's data does not have the length its trailer gives";
  }
  return "the gzip data is damaged";
}

bool GzipDataIsWhole(GzipVerdict verdict) {
  return verdict == GzipVerdict::kComplete || verdict == GzipVerdict::kTrailingZeros ||
         verdict == GzipVerdict::kTrailingGarbage;
}

bool GzipVerdictsAgree(GzipVerdict a, GzipVerdict b) {
  const auto fault = [](GzipVerdict v) { return v != GzipVerdict::kMore && !GzipDataIsWhole(v); };
  // kDamaged agrees with any other fault, kTruncated included, but two more specific faults must
  // be equal: kBadCrc and kBadLength do not agree.
  return a == b ||
         ((a == GzipVerdict::kDamaged || b == GzipVerdict::kDamaged) && fault(a) && fault(b));
}

std::unique_ptr<GzipInflater> GzipInflater::New() {
  std::unique_ptr<GzipInflater> inflater = New(GzipDecoderKind::kIsal);
  // New(kind) gives null for a kind left out of the build, so zlib serves where ISA-L is not built
  // in. With neither, the result is null and the caller has to test for it.
  return inflater ? std::move(inflater) : New(GzipDecoderKind::kZlib);
}

std::unique_ptr<GzipInflater> GzipInflater::New(GzipDecoderKind kind) {
  std::unique_ptr<GzipMemberDecoder> decoder;
  switch (kind) {
#ifdef DORVANE_GZIP_ISAL
    case GzipDecoderKind::kIsal:
      decoder = NewIsalMemberDecoder();
      break;
#endif
#ifdef DORVANE_GZIP_ZLIB
    case GzipDecoderKind::kZlib:
      decoder = NewZlibMemberDecoder();
      break;
#endif
    default:
      return nullptr;
  }
  return std::make_unique<GzipInflater>(std::move(decoder));
}

GzipInflater::GzipInflater(std::unique_ptr<GzipMemberDecoder> decoder)
    : decoder_(std::move(decoder)) {
  decoder_->Reset();
}

// Defined where gzip_member_decoder.h is included, because destroying the unique_ptr needs the
// decoder's complete type.
GzipInflater::~GzipInflater() = default;

GzipInflater::Step GzipInflater::Inflate(std::span<const unsigned char> input,
                                         std::span<unsigned char> output) {
  Step step;
  while (verdict_ == GzipVerdict::kMore) {
    const std::span<const unsigned char> rest = input.subspan(step.consumed);
    if (place_ == Place::kMember) {
      const Step member = DecodeMember(rest, output.subspan(step.produced));
      step.consumed += member.consumed;
      step.produced += member.produced;
      // A member the decoder took further returns here; one that could not move waits.
      if (place_ == Place::kMember && member.consumed == 0 && member.produced == 0) break;
      continue;
    }
    // Tested only after the member branch: a decoder may still have output to give when no input
    // is left, while the search after a member needs bytes.
    if (rest.empty()) break;
    step.consumed += JudgeAfterMember(rest);
  }
  return step;
}

GzipInflater::Step GzipInflater::DecodeMember(std::span<const unsigned char> input,
                                              std::span<unsigned char> output) {
  // The magic this member was found by reaches the decoder before the bytes after it; a
  // header is longer than the magic, so the decoder takes it whole and makes no output.
  if (magic_fed_ < kMagic.size()) {
    const GzipMemberDecoder::Result magic =
        decoder_->Decode(std::span<const unsigned char>(kMagic).subspan(magic_fed_), {});
    magic_fed_ += magic.consumed;
    // A decoder that takes less than the whole magic, or reports anything but kMore for it, ends
    // the decoding with an empty step, so none of the caller's input counts as consumed.
    if (magic_fed_ < kMagic.size() || magic.status != GzipMemberDecoder::Status::kMore) {
      verdict_ = GzipVerdict::kDamaged;
      return {};
    }
  }
  const GzipMemberDecoder::Result result = decoder_->Decode(input, output);
  member_out_ += result.produced;
  total_out_ += result.produced;
  const Step step{result.consumed, result.produced};
  switch (result.status) {
    case GzipMemberDecoder::Status::kMore:
      break;
    case GzipMemberDecoder::Status::kEnd:
      ++members_;
      last_crc_ = decoder_->MemberCrc();
      // Keeps the low 32 bits, as a gzip trailer does: a member of 4 GiB and 5 bytes gives 5.
      last_size_ = static_cast<uint32_t>(member_out_);
      member_out_ = 0;
      place_ = Place::kAfterMember;
      break;
    default:
      verdict_ = VerdictOf(result.status);
      break;
  }
  return step;
}

size_t GzipInflater::JudgeAfterMember(std::span<const unsigned char> input) {
  for (size_t used = 0; used < input.size(); ++used) {
    const unsigned char byte = input[used];
    // The magic may be split between calls: 1F at the end of one input and 8B at the start of the
    // next still begin a member, since place_ remembers the first byte.
    if (place_ == Place::kMagicBegun && byte == kMagic[1]) {
      // Another member: its decoder is handed the magic taken here first.
      decoder_->Reset();
      magic_fed_ = 0;
      place_ = Place::kMember;
      return used + 1;
    }
    if (place_ == Place::kAfterMember && byte == kMagic[0]) {
      place_ = Place::kMagicBegun;
    } else if ((place_ == Place::kAfterMember || place_ == Place::kZeros) && byte == 0) {
      // No member is looked for after zeros: in 00 00 1F 8B the 1F gives kTrailingGarbage, with 2
      // bytes used.
      place_ = Place::kZeros;
    } else {
      // Neither the rest of a magic nor zeros only: the data ends before this byte.
      verdict_ = GzipVerdict::kTrailingGarbage;
      return used;
    }
  }
  return input.size();
}

GzipVerdict GzipInflater::Finish() {
  // A verdict reached while decoding stands. One set below is stored too, so calling this before
  // the last input would stop Inflate early.
  if (verdict_ != GzipVerdict::kMore) return verdict_;
  switch (place_) {
    case Place::kAfterMember:
      verdict_ = GzipVerdict::kComplete;
      break;
    case Place::kZeros:
      verdict_ = GzipVerdict::kTrailingZeros;
      break;
    default:
      // Inside a member, or after the first byte of another's magic.
      verdict_ = GzipVerdict::kTruncated;
      break;
  }
  return verdict_;
}

}  // namespace dorvane
