/*
 * Passes bytes from one writing thread to one reading thread through a ring of reused blocks. The
 * writer publishes a block when it is full, or part filled on closing; the reader takes blocks in
 * the same order and gives each back on its next call. One mutex guards the counts and flags, and
 * one condition variable wakes both sides.
 */
#include "archive/block_pipe.h"

#include <algorithm>
#include <cstring>

namespace dorvane {

BlockPipe::BlockPipe(size_t blocks, size_t block_size) : block_size_(block_size) {
  // At least two, so the writer can fill one block while the reader holds another.
  const size_t count = std::max<size_t>(blocks, 2);
  blocks_.reserve(count);
  while (blocks_.size() < count) blocks_.push_back({PageBuffer(block_size_), 0});
}

bool BlockPipe::Write(const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const std::span<unsigned char> room = Room();
    if (room.empty()) return false;
    const size_t count = std::min(size, room.size());
    std::memcpy(room.data(), bytes, count);
    Fill(count);
    bytes += count;
    size -= count;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  return !stopped_;
}

std::span<unsigned char> BlockPipe::Room() {
  std::unique_lock<std::mutex> lock(mutex_);
  // published_ still counts the block the reader holds: with 3 blocks the writer waits at 3 until
  // Next gives one back.
  changed_.wait(lock, [&] { return stopped_ || published_ < blocks_.size(); });
  if (stopped_) return {};
  // The block being filled is the writer's alone; the lock guards the counts.
  Block& block = blocks_[filling_];
  return {block.bytes.data() + block.used, block_size_ - block.used};
}

void BlockPipe::Fill(size_t count) {
  std::unique_lock<std::mutex> lock(mutex_);
  Block& block = blocks_[filling_];
  block.used += count;
  if (block.used == block_size_) Publish(lock);
}

void BlockPipe::Publish(std::unique_lock<std::mutex>&) {
  ++published_;
  filling_ = (filling_ + 1) % blocks_.size();
  changed_.notify_all();
}

void BlockPipe::Close(bool succeeded) {
  std::unique_lock<std::mutex> lock(mutex_);
  // While every block is published, filling_ names one the reader still owns, with used above
  // zero; without this wait it would be published twice.
  changed_.wait(lock, [&] { return stopped_ || published_ < blocks_.size(); });
  if (!stopped_ && blocks_[filling_].used > 0) Publish(lock);
  closed_ = true;
  succeeded_ = succeeded;
  changed_.notify_all();
}

std::span<const unsigned char> BlockPipe::Next() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (holding_) {  // the block read last goes back to the writer
    blocks_[reading_].used = 0;
    reading_ = (reading_ + 1) % blocks_.size();
    --published_;
    holding_ = false;
    changed_.notify_all();
  }
  // Blocks published before closing are still handed out; only then does the empty span mark the
  // end.
  changed_.wait(lock, [&] { return published_ > 0 || closed_; });
  if (published_ == 0) return {};
  holding_ = true;
  const Block& block = blocks_[reading_];
  return {block.bytes.data(), block.used};
}

void BlockPipe::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  changed_.notify_all();
}

bool BlockPipe::succeeded() {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_ && succeeded_;
}

}  // namespace dorvane
