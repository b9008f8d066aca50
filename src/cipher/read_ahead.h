// Reads a file in large page-aligned blocks on a worker of the process's budget, a few blocks
// ahead of the code that uses them, so reading overlaps with transforming and writing.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/files.h"
#include "work/thread_budget.h"

namespace dorvane {

class ReadAhead {
 public:
  /// One block as read: size bytes at data; size 0 at the end of the file; on a failed read
  /// size is -1 and error holds the system's error code.
  struct Block {
    uint8_t* data = nullptr;
    int64_t size = 0;
    int error = 0;
  };

  /// Starts reading the file, which must outlive this object. Without a worker (the budget
  /// has none free) each block is read when it is asked for.
  explicit ReadAhead(File& file);
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  /// Stops the reading and waits for it, wherever it is.
  ~ReadAhead();

  /// The next block, in file order. Its bytes are the caller's to change until the next call.
  /// After the end or a failure every further call answers the same.
  Block Next();

  static constexpr size_t kBlockSize = 256 * 1024;

 private:
  static constexpr size_t kBlocks = 3;

  void ReadAll();
  Block ReadInto(size_t slot);

  File& file_;
  std::unique_ptr<uint8_t[]> storage_;
  uint8_t* blocks_[kBlocks] = {};
  Block filled_[kBlocks];
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t ready_ = 0;  // blocks read and not yet taken back
  size_t next_ = 0;   // the slot Next answers from
  bool handed_out_ = false;
  bool stopping_ = false;
  bool finished_ = false;  // the last block (end or failure) has been taken
  WorkerTask reader_;
};

}  // namespace dorvane
