// The one way a reader's items reach the sink: each step (begin, data, end, record) is done as
// ItemSink would do it now, on the reader's thread, behind it on one ordered lane of the
// process's budget, or (small files whose places are apart) on several workers at once, with
// the same items, the same record and the same first error every way.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/block_pipe.h"
#include "archive/item_batches.h"
#include "archive/item_sink.h"
#include "work/ordered_lane.h"
#include "work/thread_budget.h"

namespace dorvane {

enum class WritePolicy {
  /// Every step on the reader's thread; the bytes of a large file go to it on a worker while
  /// the reader decodes the next ones.
  kInline,
  /// Every step on one ordered lane behind the reader, so that it decodes the next items while
  /// the files of the last ones are made; inline when the budget grants no worker.
  kBehind,
  /// Inline, but small files are gathered in memory and written in batches by as many workers
  /// as the budget grants, those whose places meet one after another; for a reader that
  /// hands over one item after another, where making files costs more than reading them
  /// (libarchive's, or the engine's for a 7z, which decodes on threads of its own).
  kApart,
};

/// How an item's data ended.
struct ItemEnd {
  bool ok = true;
  std::string reason;  // why the data failed, when not ok
  /// For data that failed only because it ended before the space the archive gives it: its
  /// size and CRC-32 there. The item passes when its file holds exactly that.
  struct Whole {
    uint64_t size = 0;
    uint32_t crc = 0;
  };
  std::optional<Whole> whole_if;

  static ItemEnd Failed(std::string reason, std::optional<Whole> whole_if = std::nullopt) {
    return {false, std::move(reason), whole_if};
  }
};

class ItemWriter;

/// One item begun through a writer, until its End. Without End it leaves nothing.
class WriterItem {
 public:
  WriterItem(const WriterItem&) = delete;
  WriterItem& operator=(const WriterItem&) = delete;
  ~WriterItem();

  /// Appends data; false once the item's writing failed (End or the writer raises why).
  bool Write(const void* data, size_t size);
  /// The item's output with every byte written so far in it, when it is written on this
  /// thread; null when it goes behind, or when the sink made the item without one.
  ItemOutput* output();
  /// The data is complete (or failed): the item is committed or failed through the sink; an
  /// item the sink made without an output is recorded when its data failed. Raises the write
  /// error of an item whose writing failed.
  void End(ItemEnd end);
  /// Raises the write error of an item whose writing failed, for a reader that gives up on it.
  void RaiseIfWriteFailed();

 private:
  friend class ItemWriter;
  /// An item written on this thread, through the sink (which outlives the writer: an item
  /// may go on past it, into the next volume); one whose steps go to lane_owner's lane; or a
  /// small file gathered whole for a batch.
  WriterItem(ItemSink& sink, std::u16string path, ItemStart start);
  explicit WriterItem(ItemWriter& lane_owner);
  WriterItem(ItemBatches& batches, ItemHeader header);
  /// A large file's bytes go to it on a worker of the budget from here on, when one is free.
  void WriteBehind(ThreadBudget& budget);
  /// Waits for the worker writing a large file's bytes to write what it holds and end.
  void Settle();

  ItemSink* sink_ = nullptr;
  ItemWriter* lane_owner_ = nullptr;
  ItemBatches* batches_ = nullptr;
  // For a batch, which holds the data: the item's header and its number there.
  ItemHeader header_;
  uint64_t batch_file_ = 0;
  std::u16string path_;
  ItemStart start_;  // when written here
  bool ended_ = false;
  // While a large file's bytes go to it on a worker: the bytes on their way, and the worker.
  std::unique_ptr<BlockPipe> pipe_;
  WorkerTask pipe_writer_;
};

class ItemWriter {
 public:
  ItemWriter(ItemSink& sink, WritePolicy policy, ThreadBudget& budget = ThreadBudget::Process());
  ItemWriter(const ItemWriter&) = delete;
  ItemWriter& operator=(const ItemWriter&) = delete;
  /// Waits for what is on its way; a failure not raised by Finish is dropped.
  ~ItemWriter();

  /// True while steps go behind the reader.
  bool behind() const { return lane_ && lane_->background(); }
  /// True once a step behind raised an error (Finish raises it) or a batch raised its own: the
  /// reader should stop.
  bool failed() const { return (lane_ && lane_->failed()) || (batches_ && batches_->failed()); }

  struct Start {
    ItemStart::Outcome outcome = ItemStart::Outcome::kMade;
    /// Where the data goes (kWrite), or what ends an item the sink made without an output
    /// (kMade, for every kind but a folder); null for a skipped item or a folder.
    std::unique_ptr<WriterItem> item;
  };
  /// ItemSink::Begin. Behind the reader every item but a folder answers kWrite: what the sink
  /// makes of it is known only on the lane, and an item it skips or makes drops its data there.
  /// size: the file's size where the archive gives it, so that a large one is written behind.
  Start Begin(ItemHeader header, std::optional<uint64_t> size = std::nullopt);
  /// ItemSink::Record, in its turn among the steps.
  void Record(std::u16string path, std::string reason);
  /// ItemSink::RecordArchiveFault, in its turn among the steps.
  void RecordArchiveFault(std::string reason);

  /// Waits until every step is done, and raises the first error among them in item order.
  void Finish();

  ItemSink& sink() { return sink_; }

 private:
  friend class WriterItem;
  enum class StepKind { kBegin, kData, kEnd, kRecord, kFault };
  struct Step {
    StepKind kind;
    ItemHeader header;  // kBegin; its path is the path of a kRecord
    std::string bytes;  // kData; the reason of a kRecord or a kFault
    ItemEnd end;        // kEnd
  };
  void Push(Step step);
  void Do(Step& step);

  ItemSink& sink_;
  ThreadBudget& budget_;
  std::unique_ptr<OrderedLane> lane_;
  std::unique_ptr<ItemBatches> batches_;
  // The lane's own state: the item begun last there.
  std::u16string lane_path_;
  ItemStart lane_start_;
};

}  // namespace dorvane
