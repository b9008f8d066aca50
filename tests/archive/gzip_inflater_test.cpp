// The gzip decoders held to zlib's: every gzip file the tools made for the tests, and damaged
// copies of them, decode to the same bytes with the same verdict, in pieces of every size.
#include "archive/gzip_inflater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/crc32.h"
#include "archive_test_util.h"

namespace dorvane {
namespace {

namespace fs = std::filesystem;

struct Decoded {
  std::string data;
  GzipVerdict verdict = GzipVerdict::kMore;
  uint64_t members = 0;
};

/// The stream fed in pieces of in_piece bytes into room of out_room bytes.
Decoded DecodeWith(GzipDecoderKind kind, const std::string& stream, size_t in_piece,
                   size_t out_room) {
  const std::unique_ptr<GzipInflater> inflater = GzipInflater::New(kind);
  Decoded decoded;
  if (!inflater) return decoded;
  std::vector<unsigned char> room(out_room);
  const auto* bytes = reinterpret_cast<const unsigned char*>(stream.data());
  size_t at = 0;
  while (inflater->verdict() == GzipVerdict::kMore) {
    const size_t piece = std::min(in_piece, stream.size() - at);
    const GzipInflater::Step step = inflater->Inflate({bytes + at, piece}, room);
    at += step.consumed;
    decoded.data.append(reinterpret_cast<const char*>(room.data()), step.produced);
    if (step.consumed == 0 && step.produced == 0 && inflater->verdict() == GzipVerdict::kMore) {
      // With input and room left the decoder must move.
      EXPECT_EQ(at, stream.size()) << "no progress with input and room left";
      break;
    }
  }
  decoded.verdict = inflater->Finish();
  decoded.members = inflater->members();
  EXPECT_EQ(decoded.data.size(), inflater->total_out());
  return decoded;
}

/// zlib's decoding of the whole stream at once, the reference.
Decoded Reference(const std::string& stream) {
  return DecodeWith(GzipDecoderKind::kZlib, stream, stream.size() + 1, 1 << 16);
}

std::vector<GzipDecoderKind> BuiltDecoders() {
  std::vector<GzipDecoderKind> kinds;
  for (GzipDecoderKind kind : {GzipDecoderKind::kZlib, GzipDecoderKind::kIsal}) {
    if (GzipInflater::New(kind)) kinds.push_back(kind);
  }
  return kinds;
}

/// Every built decoder, in pieces of several sizes (byte by byte for small streams), gives
/// what zlib gives at once: a verdict that agrees, the same members and, where the data is whole,
/// the same bytes; a decoder stopping at a fault may have produced less of the same bytes.
void ExpectAsZlib(const std::string& stream) {
  const Decoded reference = Reference(stream);
  std::vector<std::pair<size_t, size_t>> pieces = {
      {stream.size() + 1, 1 << 16}, {4096, 1 << 20}, {7, 13}, {65536, 1}};
  if (stream.size() < 4096) pieces.emplace_back(1, 1);
  for (GzipDecoderKind kind : BuiltDecoders()) {
    for (const auto& [in_piece, out_room] : pieces) {
      if (out_room == 1 && reference.data.size() > (1 << 20)) continue;
      SCOPED_TRACE(std::string(kind == GzipDecoderKind::kIsal ? "ISA-L" : "zlib") + ", input " +
                   std::to_string(in_piece) + ", room " + std::to_string(out_room));
      const Decoded decoded = DecodeWith(kind, stream, in_piece, out_room);
      // ISA-L decodes through Huffman code sets that zlib refuses as incomplete: where zlib
      // finds the data damaged, ISA-L's own reading may go on (to a fault of its own, or to
      // members of its own), the same in every piece size.
      if (kind == GzipDecoderKind::kIsal && reference.verdict == GzipVerdict::kDamaged &&
          (!GzipVerdictsAgree(decoded.verdict, reference.verdict) ||
           decoded.members != reference.members)) {
        const Decoded whole = DecodeWith(kind, stream, stream.size() + 1, 1 << 16);
        EXPECT_TRUE(GzipVerdictsAgree(decoded.verdict, whole.verdict));
        EXPECT_EQ(decoded.members, whole.members);
        continue;
      }
      ASSERT_TRUE(GzipVerdictsAgree(decoded.verdict, reference.verdict))
          << GzipVerdictText(decoded.verdict) << " / zlib: " << GzipVerdictText(reference.verdict);
      EXPECT_EQ(decoded.members, reference.members);
      if (GzipDataIsWhole(reference.verdict)) {
        EXPECT_TRUE(decoded.data == reference.data);
      } else {
        const std::string& shorter =
            decoded.data.size() < reference.data.size() ? decoded.data : reference.data;
        const std::string& longer = &shorter == &decoded.data ? reference.data : decoded.data;
        EXPECT_EQ(longer.compare(0, shorter.size(), shorter), 0) << "the outputs differ";
      }
    }
  }
}

std::string Stream(const std::string& name) {
  return testing::ReadFile(testing::ToolFile("gzip_streams/" + name));
}

TEST(GzipInflaterTest, EveryGzipFileOfTheTestsDecodesAsZlibDecodesIt) {
  std::vector<fs::path> files;
  const fs::path corpora = fs::path(DORVANE_SOURCE_DIR) / "fuzz/corpus";
  for (const fs::path& root : {fs::path(testing::ToolFile("")), corpora / "compressed_tar"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string extension = entry.path().extension().string();
      if (entry.is_regular_file() &&
          (extension == ".gz" || extension == ".tgz" || extension == ".tpz")) {
        files.push_back(entry.path());
      }
    }
  }
  // The decoders' own corpus: streams the fuzzer found them reading apart.
  for (const auto& entry : fs::directory_iterator(corpora / "gzip_inflater")) {
    files.push_back(entry.path());
  }
  ASSERT_GE(files.size(), 12u);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    ExpectAsZlib(testing::ReadFile(file));
  }
}

TEST(GzipInflaterTest, ToolMadeStreamsGiveTheirData) {
  // name, members
  const std::vector<std::pair<std::string, uint64_t>> streams = {
      {"text", 1}, {"random", 1}, {"empty", 1}, {"named", 1}, {"two", 2}};
  for (const auto& [name, members] : streams) {
    SCOPED_TRACE(name);
    const std::string data = Stream(name);
    for (GzipDecoderKind kind : BuiltDecoders()) {
      const std::string stream = Stream(name + ".gz");
      const Decoded decoded = DecodeWith(kind, stream, 4096, 1 << 16);
      EXPECT_EQ(decoded.verdict, GzipVerdict::kComplete) << GzipVerdictText(decoded.verdict);
      EXPECT_EQ(decoded.members, members);
      EXPECT_TRUE(decoded.data == data);
    }
  }
  const std::unique_ptr<GzipInflater> inflater = GzipInflater::New();
  ASSERT_NE(inflater, nullptr);
  const std::string stream = Stream("named.gz");
  unsigned char room[64];
  inflater->Inflate({reinterpret_cast<const unsigned char*>(stream.data()), stream.size()}, room);
  EXPECT_EQ(inflater->Finish(), GzipVerdict::kComplete);
  EXPECT_EQ(inflater->last_member_crc(), Crc32("named data\n"));
  EXPECT_EQ(inflater->last_member_size(), 11u);
}

/// A gzip -n member with FLG replaced by flags, and an extra field, a comment and a header
/// CRC-16 (right or wrong) added where the flags ask for them.
std::string WithHeaderFields(const std::string& member, unsigned char flags, bool right_crc) {
  std::string header = member.substr(0, 10);
  header[3] = static_cast<char>(flags);
  if (flags & 0x04) header += std::string("\x03\x00xyz", 5);
  if (flags & 0x08) header += std::string("name\0", 5);
  if (flags & 0x10) header += std::string("a remark\0", 9);
  if (flags & 0x02) {
    const uint32_t crc = Crc32(header) ^ (right_crc ? 0 : 1);
    header += static_cast<char>(crc & 0xFF);
    header += static_cast<char>((crc >> 8) & 0xFF);
  }
  return header + member.substr(10);
}

TEST(GzipInflaterTest, DamagedAndUnusualStreamsGetZlibsVerdict) {
  const std::string text = Stream("text.gz");
  const std::string named = Stream("named.gz");
  const std::string empty = Stream("empty.gz");
  const std::string two = Stream("two.gz");
  const auto flipped = [](std::string stream, size_t from_end) {
    stream[stream.size() - from_end] ^= 0x01;
    return stream;
  };
  struct Case {
    const char* name;
    std::string stream;
    GzipVerdict verdict;
  };
  const std::vector<Case> cases = {
      {"CRC-32 changed", flipped(text, 8), GzipVerdict::kBadCrc},
      {"length changed", flipped(text, 4), GzipVerdict::kBadLength},
      {"length of an empty member changed", flipped(empty, 1), GzipVerdict::kBadLength},
      {"CRC-32 changed, length cut", flipped(text, 8).substr(0, text.size() - 3),
       GzipVerdict::kBadCrc},
      {"second member's CRC-32 changed", flipped(two, 8), GzipVerdict::kBadCrc},
      {"zeros after", named + std::string(1000, '\0'), GzipVerdict::kTrailingZeros},
      {"garbage after", named + "garbage", GzipVerdict::kTrailingGarbage},
      {"zeros then garbage", named + std::string(10, '\0') + "x", GzipVerdict::kTrailingGarbage},
      {"a magic byte alone after", named + "\x1f", GzipVerdict::kTruncated},
      {"a magic byte and another after", named + "\x1f" + "a", GzipVerdict::kTrailingGarbage},
      {"a magic alone after", named + "\x1f\x8b", GzipVerdict::kTruncated},
      {"another member of an unknown method", named + "\x1f\x8b\x07" + named.substr(3),
       GzipVerdict::kDamaged},
      {"an empty member after", named + empty, GzipVerdict::kComplete},
      {"no input", "", GzipVerdict::kTruncated},
      {"not gzip", "plain text, long enough to be a header", GzipVerdict::kDamaged},
      {"a zlib stream", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8), GzipVerdict::kDamaged},
      {"a reserved flag", WithHeaderFields(empty, 0x20, true), GzipVerdict::kDamaged},
      {"extra field, name, remark, header CRC", WithHeaderFields(two, 0x1E, true),
       GzipVerdict::kComplete},
      {"a wrong header CRC", WithHeaderFields(two, 0x1E, false), GzipVerdict::kDamaged},
      {"a header CRC alone", WithHeaderFields(empty, 0x02, true), GzipVerdict::kComplete},
      {"a cut header", WithHeaderFields(empty, 0x1E, true).substr(0, 16), GzipVerdict::kTruncated},
      // zlib finds the code lengths invalid; ISA-L waits for the rest of the block header.
      {"a damaged block header cut short",
       std::string("\x1f\x8b\x08\0\0\0\0\0\0\xcd\x4d\x4a\x2d\xe2\x02\0\xca\xe7\xb4\xe9\x0e\0\0\0",
                   24),
       GzipVerdict::kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Reference(c.stream).verdict, c.verdict);
    ExpectAsZlib(c.stream);
  }
}

TEST(GzipInflaterTest, StreamsCutAnywhereAreTruncated) {
  const std::string two = Stream("two.gz");
  const size_t first_member = Stream("a.gz").size();
  for (size_t size = 0; size < two.size(); ++size) {
    SCOPED_TRACE(size);
    const std::string cut = two.substr(0, size);
    EXPECT_EQ(Reference(cut).verdict,
              size == first_member ? GzipVerdict::kComplete : GzipVerdict::kTruncated);
    ExpectAsZlib(cut);
  }
  const std::string text = Stream("text.gz");
  for (size_t size = 0; size < text.size(); size += text.size() / 31 + 1) {
    SCOPED_TRACE(size);
    ExpectAsZlib(text.substr(0, size));
    EXPECT_EQ(Reference(text.substr(0, size)).verdict, GzipVerdict::kTruncated);
  }
}

TEST(GzipInflaterTest, FlippedBitsAreFoundByEveryDecoderAlike) {
  struct Flips {
    std::string name;
    size_t header_size;
    size_t places;
  };
  for (const auto& [name, header_size, places] :
       {Flips{"text.gz", 10, 11}, Flips{"random.gz", 10, 41}, Flips{"named.gz", 16, 37}}) {
    const std::string stream = Stream(name);
    for (size_t at = 0; at < stream.size(); at += stream.size() / places + 1) {
      for (const unsigned char bit : {0x01, 0x10, 0x80}) {
        SCOPED_TRACE(name + " byte " + std::to_string(at) + " bit " + std::to_string(bit));
        std::string damaged = stream;
        damaged[at] = static_cast<char>(damaged[at] ^ bit);
        ExpectAsZlib(damaged);
        // Much of a header is read and not checked (its time, text flag, system, name), and
        // the last byte of the data may end in padding.
        if (at >= header_size && at < stream.size() - 9) {
          EXPECT_FALSE(GzipDataIsWhole(Reference(damaged).verdict));
        }
      }
    }
  }
}

}  // namespace
}  // namespace dorvane
