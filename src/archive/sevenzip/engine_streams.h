// Engine streams over the platform's files.
#pragma once

#include "archive/sevenzip/engine_object.h"
#include "platform/files.h"

namespace dorvane::sevenzip {

/// A seekable input stream that owns its file.
class InFileStream final : public EngineObject<InFileStream, IInStream> {
 public:
  explicit InFileStream(File file) : file_(std::move(file)) {}
  static bool Offers(const Guid& iid) {
    return iid == ISequentialInStream::kIid || iid == IInStream::kIid;
  }

  HRESULT DORVANE_COM Read(void* data, uint32_t size, uint32_t* processed) override;
  HRESULT DORVANE_COM Seek(int64_t offset, uint32_t origin, uint64_t* position) override;

 private:
  File file_;
};

/// A seekable output stream that owns its file.
class OutFileStream final : public EngineObject<OutFileStream, IOutStream> {
 public:
  explicit OutFileStream(File file) : file_(std::move(file)) {}
  static bool Offers(const Guid& iid) {
    return iid == ISequentialOutStream::kIid || iid == IOutStream::kIid;
  }

  HRESULT DORVANE_COM Write(const void* data, uint32_t size, uint32_t* processed) override;
  HRESULT DORVANE_COM Seek(int64_t offset, uint32_t origin, uint64_t* position) override;
  HRESULT DORVANE_COM SetSize(uint64_t size) override;

  /// Flushes and closes the file; false when the system reported an error.
  bool Close() { return file_.Close(); }

 private:
  File file_;
};

}  // namespace dorvane::sevenzip
