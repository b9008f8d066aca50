// Bytes as a gzip stream through ISA-L's decoder and zlib's, whole and in pieces: the verdicts
// must agree and the members be the same, the data the same where it is whole, and where a decoder
// stops at a fault, what one produced a beginning of what the other did.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "archive/crc32.h"
#include "archive/gzip_inflater.h"

namespace {

using dorvane::GzipDecoderKind;
using dorvane::GzipInflater;
using dorvane::GzipVerdict;

struct Decoded {
  std::string head;  // the first bytes of the output, up to kKeptBytes
  uint64_t size = 0;
  uint32_t crc = 0;
  GzipVerdict verdict = GzipVerdict::kMore;
  uint64_t members = 0;
};

constexpr size_t kKeptBytes = 1 << 20;

Decoded DecodeWith(GzipDecoderKind kind, const uint8_t* data, size_t size, size_t in_piece,
                   size_t out_room) {
  const std::unique_ptr<GzipInflater> inflater = GzipInflater::New(kind);
  if (!inflater) std::abort();
  std::vector<unsigned char> room(out_room);
  Decoded decoded;
  size_t at = 0;
  while (inflater->verdict() == GzipVerdict::kMore) {
    const size_t piece = std::min(in_piece, size - at);
    const GzipInflater::Step step = inflater->Inflate({data + at, piece}, room);
    at += step.consumed;
    const size_t kept = std::min(step.produced, kKeptBytes - decoded.head.size());
    decoded.head.append(reinterpret_cast<const char*>(room.data()), kept);
    decoded.crc = dorvane::Crc32Update(decoded.crc, room.data(), step.produced);
    decoded.size += step.produced;
    if (step.consumed == 0 && step.produced == 0 && inflater->verdict() == GzipVerdict::kMore) {
      if (at != size) std::abort();  // stuck with input and room left
      break;
    }
  }
  decoded.verdict = inflater->Finish();
  decoded.members = inflater->members();
  if (decoded.size != inflater->total_out()) std::abort();
  return decoded;
}

bool VerdictsAlike(const Decoded& reference, const Decoded& other) {
  return dorvane::GzipVerdictsAgree(other.verdict, reference.verdict) &&
         other.members == reference.members;
}

void RequireAlike(const Decoded& reference, const Decoded& other) {
  if (!VerdictsAlike(reference, other)) std::abort();
  if (dorvane::GzipDataIsWhole(reference.verdict)) {
    if (other.size != reference.size || other.crc != reference.crc) std::abort();
  }
  const size_t common = std::min(other.head.size(), reference.head.size());
  if (other.head.compare(0, common, reference.head, 0, common) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The pieces' sizes vary with the input's, so that their boundaries fall everywhere.
  const size_t in_piece = size % 61 + 1;
  const size_t out_room = size % 37 + 1;
  const Decoded reference = DecodeWith(GzipDecoderKind::kZlib, data, size, size + 1, 1 << 16);
  const Decoded isal = DecodeWith(GzipDecoderKind::kIsal, data, size, size + 1, 1 << 16);
  const Decoded isal_in_pieces = DecodeWith(GzipDecoderKind::kIsal, data, size, in_piece, out_room);
  RequireAlike(reference, DecodeWith(GzipDecoderKind::kZlib, data, size, in_piece, out_room));
  // ISA-L decodes through Huffman code sets that zlib refuses as incomplete: where zlib finds
  // the data damaged, ISA-L's reading may go on to a member of its own (its CRC-32 and length
  // then decide). There its two runs are held to each other instead.
  // What ISA-L gives out of such data before it finds a fault may vary with where its input
  // and output end; once it finds the data whole, its runs give the same bytes.
  if (reference.verdict == GzipVerdict::kDamaged && !VerdictsAlike(reference, isal)) {
    if (!dorvane::GzipDataIsWhole(isal.verdict)) {
      if (!VerdictsAlike(isal, isal_in_pieces)) std::abort();
      return 0;
    }
    RequireAlike(isal, isal_in_pieces);
    return 0;
  }
  RequireAlike(reference, isal);
  RequireAlike(reference, isal_in_pieces);
  return 0;
}
