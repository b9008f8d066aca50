// The host's memory manager: hands out blocks for result text and counts them, so that a
// block the library frees without the host having allocated it is caught.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "dorvane/hostapi.h"

namespace dorvane::host {

class HostMemory {
 public:
  HostMemory();
  HostMemory(const HostMemory&) = delete;
  HostMemory& operator=(const HostMemory&) = delete;
  ~HostMemory();

  /// The object to hand to AssignMemoryManager.
  void* Manager() { return &manager_; }

  /// Blocks allocated and not yet freed.
  size_t LiveBlocks() const;
  /// Frees the host made on behalf of pointers it never allocated (a library fault).
  size_t ForeignFrees() const { return foreign_frees_; }
  size_t Allocations() const { return allocations_; }
  size_t Frees() const { return frees_; }
  /// The size asked for by the last allocation.
  uint32_t LastAllocationSize() const { return last_size_; }
  /// Makes the next allocations fail (to test how the library copes).
  void RefuseAllocations(bool refuse) { refuse_ = refuse; }
  /// Makes the next allocations answer success without storing a block, as a faulty host's
  /// memory manager might.
  void AnswerWithoutBlocks(bool answer) { no_block_ = answer; }

  /// A block the host hands out for a value it passes to the library (counted like the
  /// library's own allocations); null when allocations are refused.
  void* NewBlock(uint32_t size);

  /// Frees a block the host owns (a result it has read).
  void Release(void* block);

 private:
  struct ManagerObject {
    const DvTableEntry* table;
    HostMemory* owner;
  };
  static DvBool DV_STDCALL Allocate(void* manager, void** slot, uint32_t size);
  static void DV_STDCALL Free(void* manager, void** slot);

  ManagerObject manager_;
  DvTableEntry table_[DV_MEMORY_ENTRIES];
  mutable std::mutex mutex_;
  std::unordered_map<void*, uint32_t> blocks_;
  size_t foreign_frees_ = 0;
  size_t allocations_ = 0;
  size_t frees_ = 0;
  uint32_t last_size_ = 0;
  bool refuse_ = false;
  bool no_block_ = false;
};

}  // namespace dorvane::host
