// Engine streams over the platform's files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "archive/item_writer.h"
#include "archive/sevenzip/engine_library.h"
#include "archive/sevenzip/engine_object.h"
#include "platform/files.h"

namespace dorvane::sevenzip {

/// A seekable input stream over a file that it shares: it reads at its own position, so
/// streams on one file may be read from several threads at once.
class InFileStream final : public EngineObject<InFileStream, IInStream> {
 public:
  explicit InFileStream(File file) : file_(std::make_shared<File>(std::move(file))) {}
  explicit InFileStream(std::shared_ptr<File> file) : file_(std::move(file)) {}
  static bool Offers(const Guid& iid) {
    return iid == ISequentialInStream::kIid || iid == IInStream::kIid;
  }

  HRESULT DORVANE_COM Read(void* data, uint32_t size, uint32_t* processed) override;
  HRESULT DORVANE_COM Seek(int64_t offset, uint32_t origin, uint64_t* position) override;

  /// The system error number of the first read that failed, 0 when none did: the engine only
  /// hears that it failed.
  int ReadError() const { return read_error_; }
  const std::shared_ptr<File>& file() const { return file_; }

 private:
  /// Reads at the logical position into the buffer; false on a read error.
  bool Refill();

  // The engine reads headers a few bytes at a time: small reads are served from a buffer of
  // what follows, large ones go straight to the file.
  static constexpr size_t kBufferSize = 64 * 1024;
  // The engine's decoders read into buffers of a megabyte and more, each read from their
  // start: a large read is given this much at most (a read may give less than asked, and the
  // engine reads on), so that their pages beyond it are never touched and take no memory.
  static constexpr size_t kMaxDirectRead = 256 * 1024;
  std::shared_ptr<File> file_;
  std::vector<uint8_t> buffer_;
  uint64_t buffer_start_ = 0;  // file offset of buffer_[0]
  uint64_t position_ = 0;      // the engine's position
  int read_error_ = 0;
};

/// A seekable input stream that reads a file with its end put in another's place: the file's
/// bytes before cut, then the ranges of it given (in their order), then the ending bytes. It
/// shares the file as InFileStream does.
class SplicedInStream final : public EngineObject<SplicedInStream, IInStream> {
 public:
  struct Range {
    uint64_t start = 0;
    uint64_t end = 0;
  };
  SplicedInStream(std::shared_ptr<File> file, uint64_t cut, std::vector<Range> ranges,
                  std::string ending);
  static bool Offers(const Guid& iid) {
    return iid == ISequentialInStream::kIid || iid == IInStream::kIid;
  }

  HRESULT DORVANE_COM Read(void* data, uint32_t size, uint32_t* processed) override;
  HRESULT DORVANE_COM Seek(int64_t offset, uint32_t origin, uint64_t* position) override;

 private:
  ComPtr<InFileStream> file_;
  // The stream's parts after the ending's place is known: file ranges (the first from 0 to
  // cut), each at the stream position where it begins.
  struct Part {
    uint64_t position;
    Range range;
  };
  std::vector<Part> parts_;
  uint64_t ending_position_ = 0;
  std::string ending_;
  uint64_t position_ = 0;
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

  /// Gives the file back once the engine is done with the stream.
  File TakeFile() { return std::move(file_); }

  /// The system error number of the first write, seek or resize that failed, 0 when none did
  /// (a full disk, say): the engine only hears that it failed.
  int WriteError() const { return write_error_; }

 private:
  /// Keeps the first failure's error number; answers kFail.
  HRESULT Failed();

  File file_;
  int write_error_ = 0;
};

/// The output stream of one extracted item: its data goes through the item writer to the
/// item's temporary file (or, for a symbolic link, its target), which the extraction callback
/// puts in place or drops. It seeks only where the item is written on the engine's thread.
class ItemOutStream final : public EngineObject<ItemOutStream, IOutStream> {
 public:
  explicit ItemOutStream(std::unique_ptr<WriterItem> item) : item_(std::move(item)) {}
  static bool Offers(const Guid& iid) {
    return iid == ISequentialOutStream::kIid || iid == IOutStream::kIid;
  }

  HRESULT DORVANE_COM Write(const void* data, uint32_t size, uint32_t* processed) override;
  HRESULT DORVANE_COM Seek(int64_t offset, uint32_t origin, uint64_t* position) override;
  HRESULT DORVANE_COM SetSize(uint64_t size) override;

  WriterItem& item() { return *item_; }

 private:
  std::unique_ptr<WriterItem> item_;
};

}  // namespace dorvane::sevenzip
