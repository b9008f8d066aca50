// zlib's own gzip decoder: it reads the member's header and trailer and checks both.
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "archive/gzip_member_decoder.h"

namespace dorvane {
namespace {

class ZlibMemberDecoder final : public GzipMemberDecoder {
 public:
  ZlibMemberDecoder() {
    // 16 + the largest window: a gzip wrapper, and only that.
    if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  ~ZlibMemberDecoder() override { inflateEnd(&stream_); }
  ZlibMemberDecoder(const ZlibMemberDecoder&) = delete;
  ZlibMemberDecoder& operator=(const ZlibMemberDecoder&) = delete;

  void Reset() override { inflateReset(&stream_); }

  Result Decode(std::span<const unsigned char> input, std::span<unsigned char> output) override {
    unsigned char no_room = 0;  // zlib wants somewhere to point at even when there is no room
    const uInt in_size = static_cast<uInt>(std::min<size_t>(input.size(), UINT_MAX));
    const uInt out_size = static_cast<uInt>(std::min<size_t>(output.size(), UINT_MAX));
    stream_.next_in = const_cast<Bytef*>(input.data());
    stream_.avail_in = in_size;
    stream_.next_out = out_size > 0 ? output.data() : &no_room;
    stream_.avail_out = out_size;
    const int code = inflate(&stream_, Z_NO_FLUSH);
    Result result{in_size - stream_.avail_in, out_size - stream_.avail_out, StatusOf(code)};
    return result;
  }

  uint32_t MemberCrc() const override { return static_cast<uint32_t>(stream_.adler); }

 private:
  Status StatusOf(int code) const {
    switch (code) {
      case Z_OK:
      case Z_BUF_ERROR:
        return Status::kMore;
      case Z_STREAM_END:
        return Status::kEnd;
      case Z_MEM_ERROR:
        throw std::bad_alloc();
      case Z_DATA_ERROR:
        // zlib tells the trailer's two checks apart by its message only.
        if (stream_.msg != nullptr && std::strcmp(stream_.msg, "incorrect data check") == 0) {
          return Status::kBadCrc;
        }
        if (stream_.msg != nullptr && std::strcmp(stream_.msg, "incorrect length check") == 0) {
          return Status::kBadLength;
        }
        return Status::kDamaged;
      default:
        return Status::kDamaged;
    }
  }

  z_stream stream_{};
};

}  // namespace

std::unique_ptr<GzipMemberDecoder> NewZlibMemberDecoder() {
  return std::make_unique<ZlibMemberDecoder>();
}

}  // namespace dorvane
