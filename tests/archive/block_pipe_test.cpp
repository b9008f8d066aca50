// The pipe of blocks between a thread that makes bytes and one that uses them: every byte
// arrives once and in order, whether it was copied in or made in place, and a reader that
// stops releases a writer that waits on it.
#include "archive/block_pipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

namespace dorvane {
namespace {

constexpr size_t kBlockSize = 1000;

/// Bytes that show their place: a byte out of order or twice breaks the run.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  return bytes;
}

std::string ReadAll(BlockPipe& pipe) {
  std::string read;
  for (std::span<const unsigned char> block = pipe.Next(); !block.empty(); block = pipe.Next()) {
    EXPECT_LE(block.size(), kBlockSize);
    read.append(reinterpret_cast<const char*>(block.data()), block.size());
  }
  return read;
}

TEST(BlockPipeTest, CopiedAndInPlaceBytesArriveInOrderAcrossBlocks) {
  // Pieces smaller and larger than a block, so that both ways of writing begin and end blocks
  // part way, and the last block is part full.
  const std::string bytes = Pattern(25 * kBlockSize + 123);
  BlockPipe pipe(3, kBlockSize);
  bool written = true;
  std::thread writer([&] {
    size_t at = 0;
    for (size_t step = 0; written && at < bytes.size(); ++step) {
      const size_t count = std::min(bytes.size() - at, step % 3 == 0 ? 2500 : 333 + step);
      if (step % 2 == 0) {
        written = pipe.Write(bytes.data() + at, count);
        at += count;
        continue;
      }
      // In place: as much of the piece as the block being filled has room for.
      const std::span<unsigned char> room = pipe.Room();
      const size_t made = std::min(count, room.size());
      written = made > 0;
      std::copy_n(bytes.data() + at, made, room.begin());
      pipe.Fill(made);
      at += made;
    }
    pipe.Close(written);
  });
  const std::string read = ReadAll(pipe);
  writer.join();
  EXPECT_TRUE(written);
  EXPECT_TRUE(read == bytes) << read.size() << " bytes read of " << bytes.size();
  EXPECT_TRUE(pipe.succeeded());
}

TEST(BlockPipeTest, AReaderThatStopsReleasesTheWriter) {
  BlockPipe pipe(2, kBlockSize);
  bool wrote = true;
  bool room_empty = false;
  std::thread writer([&] {
    // Two blocks fill the pipe; the third waits for the reader, which stops instead.
    const std::string bytes = Pattern(3 * kBlockSize);
    wrote = pipe.Write(bytes.data(), bytes.size());
    room_empty = pipe.Room().empty();
    pipe.Close(false);
  });
  EXPECT_EQ(pipe.Next().size(), kBlockSize);
  pipe.Stop();
  writer.join();
  EXPECT_FALSE(wrote);
  EXPECT_TRUE(room_empty);
  EXPECT_FALSE(pipe.succeeded());
}

}  // namespace
}  // namespace dorvane
