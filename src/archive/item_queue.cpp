#include "archive/item_queue.h"

#include <memory>
#include <utility>

namespace dorvane {
namespace {

// The data queued and not yet written stays below this: the reader waits beyond it.
constexpr size_t kMaxQueuedBytes = 4 << 20;
// What a step weighs beside its bytes, so that many small steps are bounded too.
constexpr size_t kStepWeight = 64;

}  // namespace

ItemQueue::ItemQueue(ItemSink& sink) : sink_(sink), lane_(kMaxQueuedBytes) {}

ItemQueue::~ItemQueue() {
  lane_.Close();
  output_.reset();  // an item left without its end leaves nothing
}

bool ItemQueue::failed() const {
  return lane_.failed();
}

void ItemQueue::Begin(ItemHeader header) {
  Step step{StepKind::kBegin, std::move(header), {}, false, std::nullopt};
  Push(std::move(step));
}

// The bytes are copied, so the caller may reuse its buffer at once. False can come from an earlier
// step, as this one may not have run yet.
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
  const size_t weight = kStepWeight + step.bytes.size();
  // The lane's tasks are copied; the step is moved into one that the lane holds alone.
  auto held = std::make_shared<Step>(std::move(step));
  lane_.Submit([this, held] { Do(*held); }, weight);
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

void ItemQueue::Finish() {
  lane_.Wait();
}

}  // namespace dorvane
