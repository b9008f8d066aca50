/*
 * Owns a block of anonymous, zero-filled memory pages taken straight from mmap and returned with
 * munmap, and passes them on by move.
 */
#include "platform/heap.h"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace dorvane {

PageBuffer::PageBuffer(size_t size) : size_(size) {
  // mmap rejects a length of zero, so an empty buffer maps nothing.
  if (size_ == 0) return;
  void* pages = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<unsigned char*>(pages);
}

PageBuffer::~PageBuffer() {
  if (data_ != nullptr) munmap(data_, size_);
}

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
  // Without this check a self-move would unmap the pages it is meant to keep.
  if (this != &other) {
    if (data_ != nullptr) munmap(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

}  // namespace dorvane
