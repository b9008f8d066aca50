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
#include <string>
#include <vector>

#include "archive/item_sink.h"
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
  /// A file item that Takes, with all its data, or with as much as came before the data failed for
  /// the reason given. Files whose places are apart are written together, in any order; a file
  /// whose place meets one on its way waits for it.
  void Add(ItemHeader header, std::vector<unsigned char> data, std::optional<std::string> failure);
  /// Writes and waits for every file added, so that the sink is up to date; raises the first
  /// failure in item order. Everything else an item does goes through the sink after this.
  void Flush();

 private:
  struct QueuedFile {
    ItemHeader header;
    std::vector<unsigned char> data;
    std::optional<std::string> failure;
  };
  /// Writes one file through the sink as the reader would have itself.
  static void WriteFile(ItemSink& sink, const QueuedFile& file);
  /// Consecutive files of a batch, written in turn through a sibling sink.
  struct Run {
    size_t begin = 0;
    size_t end = 0;
    std::unique_ptr<ItemSink> sink;
  };

  bool Meets(const NativeString& key) const;
  void Dispatch();
  void Wait();
  void WriteBatch() const;
  void WriteRun(const Run& run) const;
  std::vector<Run> SplitBatch() const;

  ItemSink& sink_;
  ThreadBudget& budget_;
  unsigned threads_ = 0;  // the most runs a batch is split into; below 2 nothing is batched
  // The batch being filled, and the places of its files.
  std::vector<QueuedFile> filling_;
  std::set<NativeString> places_;
  uint64_t filling_bytes_ = 0;
  // The batch being written.
  std::vector<QueuedFile> writing_;
  std::vector<Run> runs_;
  WorkerTask batch_;                  // the batch on its way behind the reader, when on a worker
  std::exception_ptr batch_failure_;  // the failure of a batch written by the reader itself
};

}  // namespace dorvane
