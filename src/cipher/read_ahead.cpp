#include "cipher/read_ahead.h"

#include "platform/error.h"

namespace dorvane {
namespace {

constexpr size_t kPageSize = 4096;

uint8_t* PageAligned(uint8_t* memory) {
  const auto address = reinterpret_cast<uintptr_t>(memory);
  return memory + ((kPageSize - address % kPageSize) % kPageSize);
}

}  // namespace

ReadAhead::ReadAhead(File& file)
    : file_(file), storage_(new uint8_t[kBlocks * kBlockSize + kPageSize]) {
  // Page-aligned, the system copies between the blocks and its cache at full speed.
  uint8_t* const first = PageAligned(storage_.get());
  for (size_t i = 0; i < kBlocks; ++i) blocks_[i] = first + i * kBlockSize;
  // Without a worker Next reads each block itself.
  reader_ = ThreadBudget::Process().TryStart([this] { ReadAll(); });
}

ReadAhead::~ReadAhead() {
  if (!reader_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  reader_ = WorkerTask();  // waits for the reader to stop
}

ReadAhead::Block ReadAhead::ReadInto(size_t slot) {
  Block block;
  block.data = blocks_[slot];
  block.size = file_.Read(block.data, kBlockSize);
  if (block.size < 0) block.error = LastSystemError();
  return block;
}

void ReadAhead::ReadAll() {
  for (size_t slot = 0;; slot = (slot + 1) % kBlocks) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Every slot is either waiting to be taken or in the caller's hands: wait for one back.
      changed_.wait(lock, [this] { return stopping_ || ready_ < kBlocks; });
      if (stopping_) return;
    }
    const Block block = ReadInto(slot);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      filled_[slot] = block;
      ++ready_;
    }
    changed_.notify_all();
    if (block.size <= 0) return;
  }
}

ReadAhead::Block ReadAhead::Next() {
  if (!reader_.joinable()) {
    if (!finished_) {
      filled_[0] = ReadInto(0);
      finished_ = filled_[0].size <= 0;
    }
    return filled_[0];
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (finished_) return filled_[next_];
  if (handed_out_) {
    // The block handed out last time goes back to the reader.
    --ready_;
    next_ = (next_ + 1) % kBlocks;
    changed_.notify_all();
  }
  changed_.wait(lock, [this] { return ready_ > 0; });
  handed_out_ = true;
  finished_ = filled_[next_].size <= 0;
  return filled_[next_];
}

}  // namespace dorvane
