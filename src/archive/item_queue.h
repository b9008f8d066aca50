// A sink's work for the items of one archive done on an ordered lane of the process's budget,
// in the order the items come: the reader decodes the next items while the files of the last
// ones are made.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "archive/item_sink.h"
#include "work/ordered_lane.h"

namespace dorvane {

class ItemQueue {
 public:
  /// Takes a worker of the budget to work for sink; not running when none is free.
  explicit ItemQueue(ItemSink& sink);
  ItemQueue(const ItemQueue&) = delete;
  ItemQueue& operator=(const ItemQueue&) = delete;
  /// Waits for what was queued (Finish, without raising).
  ~ItemQueue();

  bool running() const { return lane_.background(); }
  /// True once the work raised an error: the reader should stop; Finish raises it.
  bool failed() const;

  // The steps of the reader, each done later as ItemSink would do it now.
  /// An item begins: ItemSink::Begin.
  void Begin(ItemHeader header);
  /// The data of the item begun last; false once the work failed.
  bool Write(const void* data, size_t size);
  /// The item begun last ends: committed when ok, else failed with the reason; when the sink
  /// made no output for it and recorded nothing, a failing result is recorded for the path
  /// given (the item the engine only tested).
  void End(bool ok, std::string reason, std::optional<std::u16string> tested_path);
  /// ItemSink::Record.
  void Record(std::u16string path, std::string reason);

  /// Waits until every step is done, and raises the first error of the work.
  void Finish();

 private:
  enum class StepKind { kBegin, kData, kEnd, kRecord };
  struct Step {
    StepKind kind;
    ItemHeader header;  // kBegin; its path is the path of a kRecord
    std::string bytes;  // kData; the reason of a kEnd or a kRecord
    bool ok = false;
    std::optional<std::u16string> tested_path;
  };
  void Push(Step step);
  void Do(Step& step);

  ItemSink& sink_;
  // The lane's own state: the item begun last.
  std::unique_ptr<ItemOutput> output_;
  bool begin_recorded_ = false;
  OrderedLane lane_;
};

}  // namespace dorvane
