#include "archive/item_queue.h"

#include <system_error>
#include <utility>

namespace dorvane {
namespace {

// The data queued and not yet written stays below this: the reader waits beyond it.
constexpr size_t kMaxQueuedBytes = 4 << 20;

}  // namespace

ItemQueue::ItemQueue(ItemSink& sink) : sink_(sink) {
  try {
    thread_ = std::thread([this] { Work(); });
  } catch (const std::system_error&) {
    // Not running: the caller works for the sink itself.
  }
}

ItemQueue::~ItemQueue() {
  Wait();
}

bool ItemQueue::failed() const {
  std::lock_guard lock(mutex_);
  return error_ != nullptr;
}

void ItemQueue::Begin(ItemHeader header) {
  Step step{StepKind::kBegin, std::move(header), {}, false, std::nullopt};
  Push(std::move(step));
}

bool ItemQueue::Write(const void* data, size_t size) {
  Step step{
      StepKind::kData, {}, std::string(static_cast<const char*>(data), size), false, std::nullopt};
  Push(std::move(step));
  return !failed();
}

void ItemQueue::End(bool ok, std::string reason, std::optional<std::u16string> tested_path) {
  Push({StepKind::kEnd, {}, std::move(reason), ok, std::move(tested_path)});
}

void ItemQueue::Record(std::u16string path, std::string reason) {
  ItemHeader header;
  header.path = std::move(path);
  Push({StepKind::kRecord, std::move(header), std::move(reason), false, std::nullopt});
}

void ItemQueue::Push(Step step) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return error_ || queued_bytes_ < kMaxQueuedBytes; });
  if (error_) return;  // nothing more is done
  queued_bytes_ += step.bytes.size();
  steps_.push_back(std::move(step));
  changed_.notify_all();
}

void ItemQueue::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return closed_ || !steps_.empty(); });
    if (steps_.empty()) break;
    std::deque<Step> taken = std::exchange(steps_, {});
    lock.unlock();
    size_t done_bytes = 0;
    std::exception_ptr error;
    for (Step& step : taken) {
      done_bytes += step.bytes.size();
      if (error) continue;
      try {
        Do(step);
      } catch (...) {
        error = std::current_exception();
      }
    }
    lock.lock();
    queued_bytes_ -= done_bytes;
    if (error && !error_) error_ = error;
    changed_.notify_all();
    if (error_) {
      // The steps after the failure are not done, as the reader would not have come to them.
      steps_.clear();
      queued_bytes_ = 0;
    }
  }
  lock.unlock();
  output_.reset();  // an item left without its end leaves nothing
}

void ItemQueue::Do(Step& step) {
  switch (step.kind) {
    case StepKind::kBegin: {
      ItemStart start = sink_.Begin(step.header);
      begin_recorded_ = start.skipped();
      output_ = std::move(start.output);
      return;
    }
    case StepKind::kData:
      if (output_ && !output_->Write(step.bytes.data(), step.bytes.size())) {
        output_->RaiseWriteError();
      }
      return;
    case StepKind::kEnd: {
      std::unique_ptr<ItemOutput> output = std::move(output_);
      if (!output) {
        if (!step.ok && step.tested_path && !begin_recorded_) {
          sink_.Record(*step.tested_path, step.bytes);
        }
      } else if (step.ok) {
        output->Commit();
      } else {
        output->Fail(step.bytes);
      }
      begin_recorded_ = false;
      return;
    }
    case StepKind::kRecord:
      sink_.Record(step.header.path, step.bytes);
      return;
  }
}

void ItemQueue::Wait() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }
  thread_.join();
}

void ItemQueue::Finish() {
  Wait();
  std::lock_guard lock(mutex_);
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

}  // namespace dorvane
