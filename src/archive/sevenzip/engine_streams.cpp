#include "archive/sevenzip/engine_streams.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/error.h"

namespace dorvane::sevenzip {
namespace {

HRESULT SeekFile(File& file, int64_t offset, uint32_t origin, uint64_t* position) {
  if (origin > 2) return kInvalidArgument;
  const std::optional<uint64_t> now = file.Seek(offset, static_cast<int>(origin));
  if (!now) return kFail;
  if (position != nullptr) *position = *now;
  return kOk;
}

/// Where a seek of a stream of our own lands: from the start (origin 0), from current
/// (1) or from the end that end() tells (2). A position before the start is refused, as the
/// system refuses it.
template <class End>
HRESULT SoughtPosition(uint64_t current, int64_t offset, uint32_t origin, End end,
                       uint64_t& sought) {
  int64_t base = 0;
  if (origin == 1) {
    base = static_cast<int64_t>(current);
  } else if (origin == 2) {
    const std::optional<uint64_t> size = end();
    if (!size) return kFail;
    base = static_cast<int64_t>(*size);
  } else if (origin != 0) {
    return kInvalidArgument;
  }
  // Both tests avoid signed overflow: from position 10 an offset of -11 is refused, while -10
  // lands on 0. Landing past the end is allowed.
  if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset)) {
    return kFail;
  }
  // Callers pass their own position here, so it is written only on success and a refused seek
  // leaves them where they were.
  sought = static_cast<uint64_t>(base + offset);
  return kOk;
}
}  // namespace

HRESULT InFileStream::Read(void* data, uint32_t size, uint32_t* processed) {
  if (processed != nullptr) *processed = 0;
  if (size == 0) return kOk;
  const bool buffered = position_ >= buffer_start_ && position_ < buffer_start_ + buffer_.size();
  if (!buffered && size >= kBufferSize) {
    const int64_t got = file_->ReadAt(data, std::min<size_t>(size, kMaxDirectRead), position_);
    if (got < 0) {
      if (read_error_ == 0) read_error_ = LastSystemError();
      return kFail;
    }
    position_ += static_cast<uint64_t>(got);
    if (processed != nullptr) *processed = static_cast<uint32_t>(got);
    return kOk;
  }
  if (!buffered && !Refill()) return kFail;
  const uint64_t offset = position_ - buffer_start_;
  const size_t available = offset < buffer_.size() ? buffer_.size() - offset : 0;
  const size_t count = std::min<size_t>(size, available);
  std::memcpy(data, buffer_.data() + offset, count);
  position_ += count;
  if (processed != nullptr) *processed = static_cast<uint32_t>(count);
  return kOk;
}

bool InFileStream::Refill() {
  buffer_.resize(kBufferSize);
  const int64_t got = file_->ReadAt(buffer_.data(), kBufferSize, position_);
  if (got < 0) {
    if (read_error_ == 0) read_error_ = LastSystemError();
    // The failed read may have left anything in the buffer; emptied, it cannot match a position on
    // the next read.
    buffer_.clear();
    return false;
  }
  buffer_.resize(static_cast<size_t>(got));
  buffer_start_ = position_;
  return true;
}

HRESULT InFileStream::Seek(int64_t offset, uint32_t origin, uint64_t* position) {
  const HRESULT result = SoughtPosition(
      position_, offset, origin, [this] { return file_->Size(); }, position_);
  if (result == kOk && position != nullptr) *position = position_;
  return result;
}

// Each part pairs its position in the spliced stream with its range in the file. With a cut of 100
// and ranges 300-350 and 400-420, the parts begin at 0, 100 and 150, and the ending at 170.
SplicedInStream::SplicedInStream(std::shared_ptr<File> file, uint64_t cut,
                                 std::vector<Range> ranges, std::string ending)
    : file_(new InFileStream(std::move(file))), ending_(std::move(ending)) {
  parts_.push_back({0, {0, cut}});
  uint64_t position = cut;
  for (const Range& range : ranges) {
    parts_.push_back({position, range});
    position += range.end - range.start;
  }
  ending_position_ = position;
}

HRESULT SplicedInStream::Read(void* data, uint32_t size, uint32_t* processed) {
  if (processed != nullptr) *processed = 0;
  if (position_ >= ending_position_) {
    const uint64_t into = position_ - ending_position_;
    const size_t count = into < ending_.size()
                             ? std::min<size_t>(size, ending_.size() - static_cast<size_t>(into))
                             : 0;
    if (count > 0) std::memcpy(data, ending_.data() + into, count);
    position_ += count;
    if (processed != nullptr) *processed = static_cast<uint32_t>(count);
    return kOk;
  }
  // One part at a time: a short read is the stream's right, and the engine reads on.
  auto part = parts_.begin();
  while (part + 1 != parts_.end() && (part + 1)->position <= position_) ++part;
  // With those parts, position 120 falls 20 bytes into the second, so the read starts at file
  // offset 320 and gives at most 30 bytes.
  const uint64_t into = position_ - part->position;
  const uint64_t available = part->range.end - part->range.start - into;
  const auto count = static_cast<uint32_t>(std::min<uint64_t>(size, available));
  if (file_->Seek(static_cast<int64_t>(part->range.start + into), 0, nullptr) != kOk) {
    return kFail;
  }
  uint32_t got = 0;
  const HRESULT result = file_->Read(data, count, &got);
  position_ += got;
  if (processed != nullptr) *processed = got;
  return result;
}

HRESULT SplicedInStream::Seek(int64_t offset, uint32_t origin, uint64_t* position) {
  const auto end = [this] { return std::optional<uint64_t>(ending_position_ + ending_.size()); };
  const HRESULT result = SoughtPosition(position_, offset, origin, end, position_);
  if (result == kOk && position != nullptr) *position = position_;
  return result;
}

// Keeps the first error only, and must run right after the failing call, before another call
// replaces the system's error.
HRESULT OutFileStream::Failed() {
  if (write_error_ == 0) write_error_ = LastSystemError();
  return kFail;
}

HRESULT OutFileStream::Write(const void* data, uint32_t size, uint32_t* processed) {
  if (processed != nullptr) *processed = 0;
  if (!file_.WriteAll(data, size)) return Failed();
  if (processed != nullptr) *processed = size;
  return kOk;
}

HRESULT OutFileStream::Seek(int64_t offset, uint32_t origin, uint64_t* position) {
  const HRESULT result = SeekFile(file_, offset, origin, position);
  // An invalid origin is passed back without recording a system error, since no system call was
  // made.
  return result == kFail ? Failed() : result;
}

HRESULT OutFileStream::SetSize(uint64_t size) {
  return file_.SetSize(size) ? kOk : Failed();
}

HRESULT ItemOutStream::Write(const void* data, uint32_t size, uint32_t* processed) {
  if (processed != nullptr) *processed = 0;
  if (!item_->Write(data, size)) return kFail;
  if (processed != nullptr) *processed = size;
  return kOk;
}

HRESULT ItemOutStream::Seek(int64_t offset, uint32_t origin, uint64_t* position) {
  ItemOutput* output = item_->output();
  File* file = output != nullptr ? output->file() : nullptr;
  return file != nullptr ? SeekFile(*file, offset, origin, position) : kNotImplemented;
}

HRESULT ItemOutStream::SetSize(uint64_t size) {
  ItemOutput* output = item_->output();
  File* file = output != nullptr ? output->file() : nullptr;
  if (file == nullptr) return output != nullptr ? kFail : kNotImplemented;
  return file->SetSize(size) ? kOk : kFail;
}

}  // namespace dorvane::sevenzip
