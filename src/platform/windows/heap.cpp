/*
 * Holds pages taken straight from VirtualAlloc and gives them back with VirtualFree; a move hands
 * them on and leaves the source empty.
 */
#include "platform/heap.h"

#include <windows.h>

#include <new>
#include <utility>

namespace dorvane {

PageBuffer::PageBuffer(size_t size) : size_(size) {
  // VirtualAlloc refuses a size of 0, which would end in bad_alloc below.
  if (size_ == 0) return;
  void* pages = VirtualAlloc(nullptr, size_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (pages == nullptr) throw std::bad_alloc();
  data_ = static_cast<unsigned char*>(pages);
}

PageBuffer::~PageBuffer() {
  // MEM_RELEASE requires a size of 0 and the exact address VirtualAlloc returned.
  if (data_ != nullptr) VirtualFree(data_, 0, MEM_RELEASE);
}

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) VirtualFree(data_, 0, MEM_RELEASE);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

}  // namespace dorvane
