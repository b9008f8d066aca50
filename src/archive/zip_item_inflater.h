// A zip item's deflate data decoded whole in memory by a decoder of our own, faster than the
// engine's: for the plain items of a zip, whose data either decodes exactly as the archive
// says or is left to the engine, which then reads and judges the item as it always does.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace dorvane {

class ZipItemInflater {
 public:
  /// The items decoded this way are no larger than this, packed or not: the memory a thread
  /// holds for them.
  static constexpr uint64_t kMaxItemSize = 1 << 20;

  /// The build's decoder; null where it has none (the engine then decodes every item).
  static std::unique_ptr<ZipItemInflater> New();
  virtual ~ZipItemInflater() = default;

  /// What whole data decoded to: the first size bytes of out.
  struct Inflated {
    uint64_t size = 0;
    uint32_t crc = 0;
  };
  /// Decodes the deflate data into out (which grows as needed and never shrinks), when it is
  /// whole: a valid stream that ends with the data's last byte and gives at most max_size
  /// bytes (itself at most kMaxItemSize). Nothing otherwise.
  virtual std::optional<Inflated> InflateWhole(std::span<const uint8_t> data, uint64_t max_size,
                                               std::vector<uint8_t>& out) = 0;
};

}  // namespace dorvane
