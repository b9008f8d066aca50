// The system has no version-resource service: the bounded PE reader finds the block in the
// file, reading only the parts it needs.
#include "platform/version_resource.h"

#include "platform/files.h"
#include "platform/pe_version_reader.h"
#include "platform/regional_settings.h"

namespace dorvane {
namespace {

/// The bytes of an open file, read where the reader asks.
class FileSource : public pe::ByteSource {
 public:
  FileSource(File& file, uint64_t size) : file_(file), size_(size) {}
  uint64_t Size() override { return size_; }

  bool ReadAt(uint64_t offset, void* out, size_t size) override {
    // Testing offset first keeps the subtraction from wrapping, and no sum is formed that could
    // overflow. With size_ 100, offset 90 and size 20, only 10 bytes remain, so the read is
    // refused.
    if (offset > size_ || size_ - offset < size) return false;
    if (!file_.Seek(static_cast<int64_t>(offset), 0)) return false;
    auto* cursor = static_cast<char*>(out);
    while (size > 0) {
      const int64_t count = file_.Read(cursor, size);
      // Read may return less than asked, so the loop goes on until the request is full; an early
      // end of file or an error fails the whole read, with out perhaps partly written.
      if (count <= 0) return false;
      cursor += count;
      size -= static_cast<size_t>(count);
    }
    return true;
  }

 private:
  // Borrowed: the File must outlive this object.
  File& file_;
  uint64_t size_;
};

}  // namespace

std::optional<std::vector<uint8_t>> ReadVersionInfo(const NativePath& path) {
  File file = File::OpenForReading(path);
  if (!file) return std::nullopt;
  const auto size = file.Size();
  if (!size) return std::nullopt;
  // The size is taken once, and FileSource bounds each read by it.
  FileSource source(file, *size);
  return pe::FindVersionResource(source, LoadedRegionalSettings().language_id);
}

std::optional<std::vector<uint8_t>> QueryVersionBytes(const std::vector<uint8_t>& info,
                                                      std::string_view sub_block) {
  const auto value = pe::FindVersionValue(info, sub_block);
  if (!value) return std::nullopt;
  // The bytes are copied, so the result stays valid after info is gone.
  return std::vector<uint8_t>(value->bytes.begin(), value->bytes.end());
}

std::optional<std::u16string> QueryVersionText(const std::vector<uint8_t>& info,
                                               std::string_view sub_block) {
  const auto value = pe::FindVersionValue(info, sub_block);
  if (!value) return std::nullopt;
  return pe::VersionValueText(*value);
}

}  // namespace dorvane
