// How a reader that goes round in an archive without getting anywhere is told from one that
// reads: between two steps of progress (an item, or new data of one) an honest reader reads
// the whole input no more than a few times over, nor moves in it more often than that takes.
#pragma once

#include <cstdint>

namespace dorvane {

class ReadWatch {
 public:
  /// Reads come in blocks of block_size bytes at most.
  explicit ReadWatch(uint64_t block_size) : block_size_(block_size) {}

  /// Input to read: the archive, and each volume as it is opened.
  void AddInput(uint64_t size) { input_ += size; }
  uint64_t input() const { return input_; }

  /// A read of up to bytes, or a move (0 bytes); false once the reading has gone round.
  bool Step(uint64_t bytes) {
    bytes_ += bytes;
    ++steps_;
    if (bytes_ > kRounds * input_ + kSlackBytes ||
        steps_ > kRounds * (input_ / block_size_) + kSlackSteps) {
      looped_ = true;
    }
    return !looped_;
  }
  /// An item, or new data of one.
  void Progressed() {
    bytes_ = 0;
    steps_ = 0;
  }
  bool looped() const { return looped_; }

 private:
  static constexpr uint64_t kRounds = 4;
  static constexpr uint64_t kSlackBytes = 64 << 20;
  static constexpr uint64_t kSlackSteps = 1 << 16;
  uint64_t block_size_;
  uint64_t input_ = 0;
  uint64_t bytes_ = 0;
  uint64_t steps_ = 0;
  bool looped_ = false;
};

}  // namespace dorvane
