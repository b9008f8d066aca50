// ISA-L's inflater over a zip item's deflate data, summing its CRC-32 in the same pass.
#include <isa-l/igzip_lib.h>

#include "archive/zip_item_inflater.h"

namespace dorvane {
namespace {

class IsalZipItemInflater final : public ZipItemInflater {
 public:
  std::optional<Inflated> InflateWhole(std::span<const uint8_t> data, uint64_t max_size,
                                       std::vector<uint8_t>& out) override {
    if (data.size() > kMaxItemSize || max_size > kMaxItemSize) return std::nullopt;
    // One byte of room more than the most: data that gives more does not end in it.
    const auto room = static_cast<size_t>(max_size) + 1;
    if (out.size() < room) out.resize(room);
    if (!state_) state_ = std::make_unique<inflate_state>();
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_GZIP_NO_HDR;  // raw deflate, its CRC-32 summed on the way
    state_->next_in = const_cast<uint8_t*>(data.data());
    state_->avail_in = static_cast<uint32_t>(data.size());
    state_->next_out = out.data();
    state_->avail_out = static_cast<uint32_t>(room);
    const int code = isal_inflate(state_.get());
    const uint64_t produced = room - state_->avail_out;
    // The inflater reads ahead into a bit buffer: a whole byte left there is data after the
    // end of the stream.
    const bool ends_with_data = state_->avail_in == 0 && state_->read_in_length < 8;
    if (code != ISAL_DECOMP_OK || state_->block_state != ISAL_BLOCK_FINISH || !ends_with_data ||
        produced > max_size) {
      return std::nullopt;
    }
    return Inflated{produced, state_->crc};
  }

 private:
  // Some 85 KiB of tables and history, had once a first item is decoded.
  std::unique_ptr<inflate_state> state_;
};

}  // namespace

std::unique_ptr<ZipItemInflater> ZipItemInflater::New() {
  return std::make_unique<IsalZipItemInflater>();
}

}  // namespace dorvane
