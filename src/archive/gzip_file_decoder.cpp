#include "archive/gzip_file_decoder.h"

#include <exception>
#include <span>
#include <vector>

namespace dorvane {
namespace {

constexpr size_t kReadSize = 256 << 10;
constexpr size_t kDecodedSize = 256 << 10;

/// Decodes the input into the pipe: false when the pipe's reader has stopped.
bool DecodeAll(GzipInflater& inflater, std::span<const unsigned char> input,
               std::vector<unsigned char>& decoded, BlockPipe& pipe) {
  while (inflater.verdict() == GzipVerdict::kMore) {
    const GzipInflater::Step step = inflater.Inflate(input, decoded);
    input = input.subspan(step.consumed);
    if (step.produced > 0 && !pipe.Write(decoded.data(), step.produced)) return false;
    // Done with this input once it is used up and nothing more comes out of it.
    if (step.consumed == 0 && step.produced == 0) break;
  }
  return true;
}

}  // namespace

void DecodeGzipFileInto(File& file, GzipInflater& inflater, BlockPipe& pipe) {
  bool succeeded = false;
  try {
    std::vector<unsigned char> compressed(kReadSize);
    std::vector<unsigned char> decoded(kDecodedSize);
    uint64_t offset = 0;
    bool read = true;
    while (inflater.verdict() == GzipVerdict::kMore) {
      const int64_t count = file.ReadAt(compressed.data(), compressed.size(), offset);
      if (count <= 0) {
        read = count == 0;
        break;
      }
      offset += static_cast<uint64_t>(count);
      const std::span<const unsigned char> input(compressed.data(), static_cast<size_t>(count));
      if (!DecodeAll(inflater, input, decoded, pipe)) {
        read = false;
        break;
      }
    }
    succeeded = read && inflater.Finish() == GzipVerdict::kComplete && inflater.members() == 1;
  } catch (const std::exception&) {
    succeeded = false;
  }
  pipe.Close(succeeded);
}

}  // namespace dorvane
