// Small files of an archive whose reader decodes one item after another (libarchive), written
// through the sink by workers of the process's budget while the reader goes on: creating and
// filling files costs the system far more than reading them from such an archive. The item
// writer's way for places known to be apart.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "archive/item_sink.h"
#include "work/open_file_allowance.h"
#include "work/thread_budget.h"

namespace dorvane {

class ItemBatches {
 public:
  /// Files go through the sink or, on workers, through siblings of it that the sink absorbs
  /// in item order, so its record reads as if each had been written in turn.
  ItemBatches(ItemSink& sink, ThreadBudget& budget);
  ItemBatches(const ItemBatches&) = delete;
  ItemBatches& operator=(const ItemBatches&) = delete;
  /// Waits for the files on their way; their failures are dropped (one is being raised).
  ~ItemBatches();

  /// Whether a file item of this size is taken whole by Add: a small file with a place of its
  /// own below the directory, when the budget has threads to share.
  bool Takes(const ItemHeader& header, uint64_t size) const;
  /// A file item that Takes begins: its bytes are appended to the batch being filled, where
  /// they wait for Add or Drop. One file is open at a time: opening another drops the one
  /// open, whose later calls (by the number Open gave it) then find it gone.
  uint64_t Open();
  /// Appends to the open file; false when the file is no longer open.
  bool Append(uint64_t file, const void* data, size_t size);
  /// The bytes of the file so far (none when it is no longer open).
  std::span<const unsigned char> DataOf(uint64_t file) const;
  /// The file, with all its data, or with as much as came before the data failed for the
  /// reason given. Files whose places are apart are written together, in any order; a file
  /// whose place meets one on its way waits for it. A file no longer open is recorded as
  /// failed, in its turn.
  void Add(uint64_t file, ItemHeader header, std::optional<std::string> failure);
  /// The file leaves nothing.
  void Drop(uint64_t file);
  /// Writes and waits for every file added, so that the sink is up to date; raises the first
  /// failure in item order. Everything else an item does goes through the sink after this.
  void Flush();
  /// True once a failure was raised: no file after it is written, as none would be one at a
  /// time; the files added since are dropped.
  bool failed() const { return failed_; }

 private:
  /// A file of a batch: its bytes are at offset in the batch's buffer.
  struct QueuedFile {
    ItemHeader header;
    size_t offset = 0;
    size_t size = 0;
    std::optional<std::string> failure;
  };
  /// Consecutive files of a batch, written in turn through a sibling sink.
  struct Run {
    size_t begin = 0;
    size_t end = 0;
    std::unique_ptr<ItemSink> sink;
    size_t made_end = 0;  // the files before this one were made
    size_t part = 0;      // the runs of a part are written at once
  };

  bool Meets(const NativeString& key) const;
  void Dispatch();
  void Wait();
  /// Writes the batch a part after another, each run of a part on a thread of its own: every
  /// file's data to its unnamed temporary, then, once every run before it has done so, the
  /// files before the first that failed into their places. So a failure leaves the files before it
  /// placed and none after it, as one file at a time would. A part holds no more temporaries open
  /// than the batch's grant of open files (one when it has none).
  void WriteBatch();
  /// Both steps for the runs [first, last) of one part; raises the first failure.
  void WritePart(size_t first, size_t last, std::vector<std::unique_ptr<ItemOutput>>& made);
  /// Makes the files of a run, each written whole (or failed and recorded) but not yet placed;
  /// raises the failure of the first that could not be made, whose index is then made_end.
  void MakeRun(Run& run, std::vector<std::unique_ptr<ItemOutput>>& made) const;
  /// The batch's parts of at most `part_files` files each, split into runs.
  std::vector<Run> SplitBatch(size_t part_files) const;

  ItemSink& sink_;
  ThreadBudget& budget_;
  unsigned threads_ = 0;  // the most runs a batch is split into; below 2 nothing is batched
  // The batch being filled, the bytes of its files (the open one's last), and their places.
  // The two buffers take turns, so that their memory is reused rather than allocated for
  // every file, on whichever thread the reader calls from.
  std::vector<QueuedFile> filling_;
  std::vector<unsigned char> filling_data_;
  std::optional<size_t> open_;  // where the open file's bytes begin
  uint64_t open_number_ = 0;    // the number of the file opened last
  std::set<NativeString> places_;
  uint64_t filling_bytes_ = 0;
  // The batch being written.
  std::vector<QueuedFile> writing_;
  std::vector<unsigned char> writing_data_;
  std::vector<Run> runs_;
  OpenFileAllowance::Grant grant_;    // the files the batch being written may hold open
  WorkerTask batch_;                  // the batch on its way behind the reader, when on a worker
  std::exception_ptr batch_failure_;  // the failure of a batch written by the reader itself
  bool failed_ = false;
};

}  // namespace dorvane
