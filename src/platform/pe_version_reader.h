// A bounded reader of version resources in PE images, for systems without a version-resource
// service. It trusts nothing in the image: every offset, size and count is checked against the
// image and against the structure that holds it, nothing recurses, and the work done is bounded
// by the sizes of the structures read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::pe {

/// Random access to the bytes of an image.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() = 0;
  /// Fills out with size bytes from offset; false when they are not all inside the image or
  /// the read fails.
  virtual bool ReadAt(uint64_t offset, void* out, size_t size) = 0;
};

/// An image held in memory.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t Size() override { return bytes_.size(); }
  bool ReadAt(uint64_t offset, void* out, size_t size) override;

 private:
  std::span<const uint8_t> bytes_;
};

/// The largest version block the reader copies: a block's length field has 16 bits.
constexpr size_t kMaxVersionBlock = 0xFFFF;

/// The version resource (type 16, name ID 1) of a PE32 or PE32+ image, at most
/// kMaxVersionBlock bytes of it. Of several languages it takes the neutral one, then
/// preferred_language (when not 0), then 0409, then the first. Nothing when the image is not
/// such a file, has no such resource, or the resource lies outside the image.
std::optional<std::vector<uint8_t>> FindVersionResource(ByteSource& image,
                                                        uint16_t preferred_language);

/// A value found in a version block.
struct VersionValue {
  std::span<const uint8_t> bytes;  // the value's bytes, within the block
  bool is_text = false;            // the node's type marks it as text
};

/// Looks a value up by sub-block path: components separated by "\", empty ones skipped, each
/// matching a whole key case-insensitively; the path "\" names the root's own value. A text
/// value covers at most the length its node records (read as characters) and never leaves
/// its node. A root whose declared length runs past the block is read within the block, as
/// Windows reads it; any other node that runs past its parent is not found.
std::optional<VersionValue> FindVersionValue(std::span<const uint8_t> block,
                                             std::string_view sub_block);

/// The UTF-16 text of a value, up to its first zero character.
std::u16string VersionValueText(const VersionValue& value);

}  // namespace dorvane::pe
