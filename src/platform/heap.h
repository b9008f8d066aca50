// Memory had from the system without the heap.
#pragma once

#include <cstddef>

namespace dorvane {

/// Zeroed memory of whole pages had straight from the system and given back to it as this
/// goes, for large buffers that come and go on several threads: from the heap, the memory of
/// each would stay with the thread that freed it. A page takes memory only once written.
class PageBuffer {
 public:
  /// Raises std::bad_alloc when the system has not the memory.
  explicit PageBuffer(size_t size);
  ~PageBuffer();
  PageBuffer(PageBuffer&& other) noexcept;
  PageBuffer& operator=(PageBuffer&& other) noexcept;
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;

  unsigned char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  unsigned char* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace dorvane
