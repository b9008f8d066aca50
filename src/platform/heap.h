// The process's heap beside the system, and memory had from the system without it.
#pragma once

#include <cstddef>

namespace dorvane {

/// Gives the system back the pages of freed heap memory that the allocator still holds. Memory
/// freed on a thread stays in that thread's own part of the heap, for its next allocations,
/// and a block freed below one in use stays resident: after much was let go on one thread
/// while others go on allocating in theirs, this returns it. Touches no block in use; a no-op
/// where the allocator gives large free blocks back by itself.
void ReturnFreedHeapMemory();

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
