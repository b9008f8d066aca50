#include "archive/gzip_file_decoder.h"

#include <exception>

namespace dorvane {
namespace {

// The compressed data is read this much at a time: more saves no time.
constexpr size_t kReadSize = 64 << 10;
constexpr size_t kDecodedSize = 256 << 10;
// Decoded ahead, the data comes in blocks of this size, this many of them in flight: enough
// for the decoder and the writer to run on without waiting on each other. Larger blocks cost
// fewer hand-overs and writes, but four of 1 MiB gained about 1% on these for four times the
// memory.
constexpr size_t kPipeBlockSize = 256 << 10;
constexpr size_t kPipeBlocks = 3;

}  // namespace

GzipFileDecoder::GzipFileDecoder(File& file, GzipInflater& inflater)
    : file_(file), inflater_(inflater) {}

std::span<const unsigned char> GzipFileDecoder::Next() {
  try {
    if (decoded_.empty()) decoded_.resize(kDecodedSize);
  } catch (const std::exception&) {
    ended_ = true;
    succeeded_ = false;
    return {};
  }
  return {decoded_.data(), NextInto(decoded_)};
}

size_t GzipFileDecoder::NextInto(std::span<unsigned char> room) {
  try {
    return Step(room);
  } catch (const std::exception&) {
    ended_ = true;
    succeeded_ = false;
    return 0;
  }
}

size_t GzipFileDecoder::Step(std::span<unsigned char> room) {
  if (compressed_.empty()) compressed_.resize(kReadSize);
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
    const GzipInflater::Step step = inflater_.Inflate(input_, room);
    input_ = input_.subspan(step.consumed);
    if (step.produced > 0) return step.produced;
    // Done with this input once nothing more comes out of it.
    if (step.consumed == 0) input_ = {};
  }
  return 0;
}

void GzipFileDecoder::End(bool read_whole) {
  ended_ = true;
  succeeded_ =
      read_whole && inflater_.Finish() == GzipVerdict::kComplete && inflater_.members() == 1;
}

void DecodeGzipFileInto(File& file, GzipInflater& inflater, BlockPipe& pipe) {
  GzipFileDecoder decoder(file, inflater);
  // Decoded straight into the pipe's blocks.
  for (;;) {
    const std::span<unsigned char> room = pipe.Room();
    if (room.empty()) {  // the reader stopped
      pipe.Close(false);
      return;
    }
    const size_t produced = decoder.NextInto(room);
    if (produced == 0) break;
    pipe.Fill(produced);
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
