// Blocks of bytes handed from a thread that makes them to one that uses them, a few in
// flight, so that decoding on one core overlaps writing on another.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <span>
#include <vector>

#include "platform/heap.h"

namespace dorvane {

class BlockPipe {
 public:
  BlockPipe(size_t blocks, size_t block_size);
  BlockPipe(const BlockPipe&) = delete;
  BlockPipe& operator=(const BlockPipe&) = delete;

  // The writing side.
  /// Appends bytes, waiting while every block is full; false once the reader has stopped.
  bool Write(const void* data, size_t size);
  /// The free part of the block being filled, for bytes made in place: waits while every
  /// block is full; empty once the reader has stopped. Valid until Fill.
  std::span<unsigned char> Room();
  /// The first count bytes of Room hold data now.
  void Fill(size_t count);
  /// No more bytes; succeeded says whether they were all the data, checked.
  void Close(bool succeeded);

  // The reading side.
  /// The next bytes, valid until the next call; empty at the end.
  std::span<const unsigned char> Next();
  /// The reader wants no more: the writer's next Write fails.
  void Stop();
  /// After the end: the writer closed with success.
  bool succeeded();

 private:
  struct Block {
    // Pages of their own: a pipe comes and goes with a large item, on threads that would
    // each keep its blocks' memory once freed.
    PageBuffer bytes;
    size_t used = 0;
  };
  /// Hands the block being filled to the reader.
  void Publish(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Block> blocks_;
  size_t block_size_;
  size_t filling_ = 0;    // the block the writer fills
  size_t reading_ = 0;    // the block the reader holds or takes next
  size_t published_ = 0;  // blocks handed over and not yet given back
  bool holding_ = false;  // the reader holds blocks_[reading_]
  bool closed_ = false;
  bool succeeded_ = false;
  bool stopped_ = false;
};

}  // namespace dorvane
