#include "archive/gzip_file_decoder.h"

#include <exception>

namespace dorvane {
namespace {

constexpr size_t kReadSize = 256 << 10;
constexpr size_t kDecodedSize = 256 << 10;
// Decoded ahead, the data comes in blocks of this size, this many of them in flight.
constexpr size_t kPipeBlockSize = 1 << 20;
constexpr size_t kPipeBlocks = 4;

}  // namespace

GzipFileDecoder::GzipFileDecoder(File& file, GzipInflater& inflater)
    : file_(file), inflater_(inflater), compressed_(kReadSize), decoded_(kDecodedSize) {}

std::span<const unsigned char> GzipFileDecoder::Next() {
  try {
    return Step();
  } catch (const std::exception&) {
    ended_ = true;
    succeeded_ = false;
    return {};
  }
}

std::span<const unsigned char> GzipFileDecoder::Step() {
  while (!ended_) {
    if (inflater_.verdict() != GzipVerdict::kMore) {
      End(true);
      break;
    }
    if (input_.empty()) {
      const int64_t count = file_.ReadAt(compressed_.data(), compressed_.size(), offset_);
      if (count <= 0) {
        End(count == 0);
        break;
      }
      offset_ += static_cast<uint64_t>(count);
      input_ = std::span<const unsigned char>(compressed_.data(), static_cast<size_t>(count));
    }
    const GzipInflater::Step step = inflater_.Inflate(input_, decoded_);
    input_ = input_.subspan(step.consumed);
    if (step.produced > 0) return std::span<const unsigned char>(decoded_.data(), step.produced);
    // Done with this input once nothing more comes out of it.
    if (step.consumed == 0) input_ = {};
  }
  return {};
}

void GzipFileDecoder::End(bool read_whole) {
  ended_ = true;
  succeeded_ =
      read_whole && inflater_.Finish() == GzipVerdict::kComplete && inflater_.members() == 1;
}

void DecodeGzipFileInto(File& file, GzipInflater& inflater, BlockPipe& pipe) {
  GzipFileDecoder decoder(file, inflater);
  for (;;) {
    const std::span<const unsigned char> bytes = decoder.Next();
    if (bytes.empty()) break;
    if (!pipe.Write(bytes.data(), bytes.size())) {
      pipe.Close(false);
      return;
    }
  }
  pipe.Close(decoder.succeeded());
}

GzipFileFeed::GzipFileFeed(File& file, GzipInflater& inflater)
    : here_(file, inflater), pipe_(kPipeBlocks, kPipeBlockSize), decoder_(1) {
  // Without a worker the decoder would wait on the full pipe for ever: this thread decodes.
  ahead_ = decoder_.background();
  if (ahead_)
    decoder_.Submit([this, &file, &inflater] { DecodeGzipFileInto(file, inflater, pipe_); });
}

GzipFileFeed::~GzipFileFeed() {
  pipe_.Stop();
  decoder_.Close();
}

std::span<const unsigned char> GzipFileFeed::Next() {
  return ahead_ ? pipe_.Next() : here_.Next();
}

bool GzipFileFeed::succeeded() {
  return ahead_ ? pipe_.succeeded() : here_.succeeded();
}

}  // namespace dorvane
