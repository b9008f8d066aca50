// A sink's work for the items of one archive done on a thread of its own, in the order the
// items come: the reader decodes the next items while the files of the last ones are made.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "archive/item_sink.h"

namespace dorvane {

class ItemQueue {
 public:
  /// Starts the thread that works for sink; not running when no thread can be had.
  explicit ItemQueue(ItemSink& sink);
  ItemQueue(const ItemQueue&) = delete;
  ItemQueue& operator=(const ItemQueue&) = delete;
  /// Waits for what was queued (Finish, without raising).
  ~ItemQueue();

  bool running() const { return thread_.joinable(); }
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
  void Work();
  void Do(Step& step);
  void Wait();

  ItemSink& sink_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Step> steps_;
  size_t queued_bytes_ = 0;
  bool closed_ = false;
  std::exception_ptr error_;
  // The worker's own state: the item begun last.
  std::unique_ptr<ItemOutput> output_;
  bool begin_recorded_ = false;
  std::thread thread_;
};

}  // namespace dorvane
