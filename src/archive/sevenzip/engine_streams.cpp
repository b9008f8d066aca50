#include "archive/sevenzip/engine_streams.h"

namespace dorvane::sevenzip {
namespace {

HRESULT SeekFile(File& file, int64_t offset, uint32_t origin, uint64_t* position) {
  if (origin > 2) return kInvalidArgument;
  const std::optional<uint64_t> now = file.Seek(offset, static_cast<int>(origin));
  if (!now) return kFail;
  if (position != nullptr) *position = *now;
  return kOk;
}

}  // namespace

HRESULT InFileStream::Read(void* data, uint32_t size, uint32_t* processed) {
  if (processed != nullptr) *processed = 0;
  if (size == 0) return kOk;
  const int64_t got = file_.Read(data, size);
  if (got < 0) return kFail;
  if (processed != nullptr) *processed = static_cast<uint32_t>(got);
  return kOk;
}

HRESULT InFileStream::Seek(int64_t offset, uint32_t origin, uint64_t* position) {
  return SeekFile(file_, offset, origin, position);
}

HRESULT OutFileStream::Write(const void* data, uint32_t size, uint32_t* processed) {
  if (processed != nullptr) *processed = 0;
  if (!file_.WriteAll(data, size)) return kFail;
  if (processed != nullptr) *processed = size;
  return kOk;
}

HRESULT OutFileStream::Seek(int64_t offset, uint32_t origin, uint64_t* position) {
  return SeekFile(file_, offset, origin, position);
}

HRESULT OutFileStream::SetSize(uint64_t size) {
  return file_.SetSize(size) ? kOk : kFail;
}

}  // namespace dorvane::sevenzip
