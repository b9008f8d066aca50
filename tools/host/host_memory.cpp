/*
 * Gives out malloc blocks through a table of static functions and records each live one in a map
 * with its size. The functions find their HostMemory through the manager object's owner field, and
 * NewBlock and Release work on the same map. The destructor frees whatever the map still holds.
 */
#include "host_memory.h"

#include <cstdlib>

namespace dorvane::host {

HostMemory::HostMemory() : manager_{table_, this} {
  table_[0] = nullptr;
  table_[DV_MEMORY_ALLOCATE_BLOCK] = reinterpret_cast<DvTableEntry>(&HostMemory::Allocate);
  table_[DV_MEMORY_FREE_BLOCK] = reinterpret_cast<DvTableEntry>(&HostMemory::Free);
}

HostMemory::~HostMemory() {
  for (auto& [block, size] : blocks_) std::free(block);
}

size_t HostMemory::LiveBlocks() const {
  std::lock_guard lock(mutex_);
  return blocks_.size();
}

void* HostMemory::NewBlock(uint32_t size) {
  void* block = nullptr;
  return Allocate(&manager_, &block, size) ? block : nullptr;
}

void HostMemory::Release(void* block) {
  if (block == nullptr) return;
  std::lock_guard lock(mutex_);
  // A pointer missing from the map, such as one already released, is only counted: passing it to
  // free would corrupt the heap.
  if (blocks_.erase(block) == 0) {
    ++foreign_frees_;
    return;
  }
  std::free(block);
}

DvBool DV_STDCALL HostMemory::Allocate(void* manager, void** slot, uint32_t size) {
  HostMemory& self = *static_cast<ManagerObject*>(manager)->owner;
  std::lock_guard lock(self.mutex_);
  ++self.allocations_;
  self.last_size_ = size;
  if (self.refuse_) return 0;
  if (self.no_block_) return 1;
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) return 0;
  self.blocks_[block] = size;
  *slot = block;
  return 1;
}

void DV_STDCALL HostMemory::Free(void* manager, void** slot) {
  HostMemory& self = *static_cast<ManagerObject*>(manager)->owner;
  {
    // The lock ends with this scope because Release takes the same non-recursive mutex and would
    // deadlock.
    std::lock_guard lock(self.mutex_);
    ++self.frees_;
  }
  self.Release(*slot);
  *slot = nullptr;
}

}  // namespace dorvane::host
