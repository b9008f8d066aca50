// A gzip file decoded from its start, for the tar reader and a gzip's one file: on a worker
// into a pipe of blocks, or a block at a time on the reader's own thread, with the same outcome.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "archive/block_pipe.h"
#include "archive/gzip_inflater.h"
#include "platform/files.h"
#include "work/ordered_lane.h"

namespace dorvane {

/// Decodes a gzip file a block at a time, as it is asked for.
class GzipFileDecoder {
 public:
  GzipFileDecoder(File& file, GzipInflater& inflater);

  /// The next decoded bytes, valid until the next call; empty at the end of the data or at
  /// the first fault. Never raises.
  std::span<const unsigned char> Next();
  /// As Next, the bytes decoded into room (not empty) instead: how many; 0 at the end.
  size_t NextInto(std::span<unsigned char> room);
  /// Once Next gave its end: the file was one gzip member whose CRC-32 and length matched
  /// its data, and nothing after it (a file of several members, or with bytes after its
  /// member, is left to the engine).
  bool succeeded() const { return succeeded_; }

 private:
  size_t Step(std::span<unsigned char> room);
  void End(bool read_whole);

  File& file_;
  GzipInflater& inflater_;
  // Had at the first call: a decoder that is never asked holds no memory.
  std::vector<unsigned char> compressed_;
  std::vector<unsigned char> decoded_;  // for Next
  std::span<const unsigned char> input_;
  uint64_t offset_ = 0;
  bool ended_ = false;
  bool succeeded_ = false;
};

/// Decodes the file into the pipe (call it on a worker) and closes the pipe with the
/// decoder's verdict. Stops early when the reader stops the pipe or the data shows a fault.
void DecodeGzipFileInto(File& file, GzipInflater& inflater, BlockPipe& pipe);

/// A gzip file's decoded bytes as the reader asks for them: decoded ahead into a pipe by a
/// worker of the process's budget, which has enough to do, or without one block by block on
/// the reader's thread, with the same outcome. The decoder is stopped and waited for before
/// this goes, so the inflater and the file need only outlive it.
class GzipFileFeed {
 public:
  GzipFileFeed(File& file, GzipInflater& inflater);
  GzipFileFeed(const GzipFileFeed&) = delete;
  GzipFileFeed& operator=(const GzipFileFeed&) = delete;
  ~GzipFileFeed();

  /// The next decoded bytes, valid until the next call; empty at the end or the first fault.
  std::span<const unsigned char> Next();
  /// Once Next gave its end: as GzipFileDecoder::succeeded.
  bool succeeded();

 private:
  GzipFileDecoder here_;  // decodes on this thread when no worker does
  BlockPipe pipe_;
  OrderedLane decoder_;
  bool ahead_ = false;
};

}  // namespace dorvane
