#include "archive/item_writer.h"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "archive/crc32.h"

namespace dorvane {
namespace {

// Behind the reader, the data queued and not yet written stays below this: the reader waits
// beyond it.
constexpr size_t kMaxQueuedBytes = 4 << 20;
// What a step weighs beside its bytes, so that many small steps are bounded too.
constexpr size_t kStepWeight = 64;
// A file of this size or more written on the reader's thread gets its bytes on a worker.
constexpr uint64_t kWriteBehindSize = 2 << 20;
// Such a file's bytes go to it through this many blocks of this size.
constexpr size_t kWriteBehindBlocks = 4;
constexpr size_t kWriteBehindBlockSize = 256 << 10;
// The written data of an item is read back this much at a time to be checked.
constexpr size_t kCheckBlock = 64 << 10;

/// True when the file holds exactly size bytes whose CRC-32 is crc.
bool HoldsData(File& file, const ItemEnd::Whole& whole) {
  if (file.Size() != whole.size) return false;
  std::vector<char> block(kCheckBlock);
  uint32_t sum = 0;
  for (uint64_t offset = 0; offset < whole.size;) {
    const int64_t got = file.ReadAt(
        block.data(), static_cast<size_t>(std::min<uint64_t>(kCheckBlock, whole.size - offset)),
        offset);
    if (got <= 0) return false;
    sum = Crc32Update(sum, block.data(), static_cast<size_t>(got));
    offset += static_cast<uint64_t>(got);
  }
  return sum == whole.crc;
}

/// True when the bytes are exactly those the archive gives.
bool AreData(std::span<const unsigned char> data, const ItemEnd::Whole& whole) {
  return data.size() == whole.size && Crc32Update(0, data.data(), data.size()) == whole.crc;
}

/// Ends an item begun with start, on whichever thread its steps are done.
void EndItem(ItemSink& sink, const std::u16string& path, ItemStart& start, const ItemEnd& end) {
  std::unique_ptr<ItemOutput> output = std::move(start.output);
  if (!output) {
    // An item the sink made (a hard link) is still not extracted when its data fails.
    if (!end.ok && start.outcome == ItemStart::Outcome::kMade) sink.Record(path, end.reason);
    return;
  }
  if (output->write_failed()) output->RaiseWriteError();
  if (end.ok ||
      (end.whole_if && output->file() != nullptr && HoldsData(*output->file(), *end.whole_if))) {
    output->Commit();
  } else {
    output->Fail(end.reason);
  }
}

}  // namespace

WriterItem::WriterItem(ItemSink& sink, std::u16string path, ItemStart start)
    : sink_(&sink), path_(std::move(path)), start_(std::move(start)) {}

WriterItem::WriterItem(ItemWriter& lane_owner) : lane_owner_(&lane_owner) {}

WriterItem::WriterItem(ItemBatches& batches, ItemHeader header)
    : batches_(&batches), header_(std::move(header)) {
  start_.outcome = ItemStart::Outcome::kWrite;
  batch_file_ = batches_->Open();
}

WriterItem::~WriterItem() {
  Settle();
  if (batches_ != nullptr && !ended_) batches_->Drop(batch_file_);
}

void WriterItem::WriteBehind(ThreadBudget& budget) {
  ItemOutput* out = start_.output.get();
  if (out == nullptr || out->file() == nullptr) return;
  auto pipe = std::make_unique<BlockPipe>(kWriteBehindBlocks, kWriteBehindBlockSize);
  pipe_writer_ = budget.TryStart([out, feed = pipe.get()] {
    for (std::span<const unsigned char> block; !(block = feed->Next()).empty();) {
      // The failed write is the output's to report; the reader's next write fails.
      if (!out->Write(block.data(), block.size())) {
        feed->Stop();
        return;
      }
    }
  });
  // Without a worker the bytes are written on the reader's thread, as any other item's.
  if (pipe_writer_.joinable()) pipe_ = std::move(pipe);
}

void WriterItem::Settle() {
  if (!pipe_) return;
  pipe_->Close(true);
  pipe_writer_ = WorkerTask();  // waits for the worker to end
  pipe_.reset();
}

bool WriterItem::Write(const void* data, size_t size) {
  if (lane_owner_ != nullptr) {
    lane_owner_->Push(
        {ItemWriter::StepKind::kData, {}, std::string(static_cast<const char*>(data), size), {}});
    return !lane_owner_->failed();
  }
  if (batches_ != nullptr) return batches_->Append(batch_file_, data, size);
  if (pipe_) return pipe_->Write(data, size);
  return start_.output && start_.output->Write(data, size);
}

ItemOutput* WriterItem::output() {
  Settle();
  return start_.output.get();
}

void WriterItem::End(ItemEnd end) {
  if (std::exchange(ended_, true)) return;
  if (lane_owner_ != nullptr) {
    lane_owner_->Push({ItemWriter::StepKind::kEnd, {}, {}, std::move(end)});
    return;
  }
  if (batches_ != nullptr) {
    const bool ok =
        end.ok || (end.whole_if && AreData(batches_->DataOf(batch_file_), *end.whole_if));
    batches_->Add(batch_file_, std::move(header_),
                  ok ? std::nullopt : std::optional<std::string>(std::move(end.reason)));
    return;
  }
  Settle();
  EndItem(*sink_, path_, start_, end);
}

void WriterItem::RaiseIfWriteFailed() {
  ItemOutput* out = output();
  if (out != nullptr && out->write_failed()) out->RaiseWriteError();
}

ItemWriter::ItemWriter(ItemSink& sink, WritePolicy policy, ThreadBudget& budget)
    : sink_(sink), budget_(budget) {
  if (policy == WritePolicy::kApart && budget_.threads() >= 2) {
    batches_ = std::make_unique<ItemBatches>(sink_, budget_);
  }
  if (policy != WritePolicy::kBehind) return;
  lane_ = std::make_unique<OrderedLane>(kMaxQueuedBytes, budget_);
  if (!lane_->background()) lane_.reset();  // no worker free: every step is done here
}

ItemWriter::~ItemWriter() {
  if (lane_) lane_->Close();
  lane_start_.output.reset();  // an item left without its end leaves nothing
}

ItemWriter::Start ItemWriter::Begin(ItemHeader header, std::optional<uint64_t> size) {
  const ItemKind kind = header.kind;
  // After a batch's failure nothing more is done, as one item at a time it would not be.
  if (batches_ && batches_->failed()) return {ItemStart::Outcome::kSkipped, nullptr};
  if (behind()) {
    Push({StepKind::kBegin, std::move(header), {}, {}});
    if (kind == ItemKind::kDirectory) return {};
    return {ItemStart::Outcome::kWrite, std::unique_ptr<WriterItem>(new WriterItem(*this))};
  }
  // A folder makes nothing (its folders are made as items need them): the files on their way
  // need not be written first.
  if (batches_ && kind != ItemKind::kDirectory) {
    if (size && batches_->Takes(header, *size)) {
      return {ItemStart::Outcome::kWrite,
              std::unique_ptr<WriterItem>(new WriterItem(*batches_, std::move(header)))};
    }
    batches_->Flush();  // what the sink does next comes after every file before
  }
  ItemStart start = sink_.Begin(header);
  const ItemStart::Outcome outcome = start.outcome;
  if (start.skipped() || kind == ItemKind::kDirectory) return {outcome, nullptr};
  std::unique_ptr<WriterItem> item(new WriterItem(sink_, std::move(header.path), std::move(start)));
  if (outcome == ItemStart::Outcome::kWrite && kind == ItemKind::kFile && size &&
      *size >= kWriteBehindSize) {
    item->WriteBehind(budget_);
  }
  return {outcome, std::move(item)};
}

void ItemWriter::Record(std::u16string path, std::string reason) {
  if (batches_ && batches_->failed()) return;
  if (batches_) batches_->Flush();
  if (!behind()) {
    sink_.Record(path, std::move(reason));
    return;
  }
  ItemHeader header;
  header.path = std::move(path);
  Push({StepKind::kRecord, std::move(header), std::move(reason), {}});
}

void ItemWriter::RecordArchiveFault(std::string reason) {
  if (batches_ && batches_->failed()) return;
  if (batches_) batches_->Flush();
  if (!behind()) {
    sink_.RecordArchiveFault(std::move(reason));
    return;
  }
  Push({StepKind::kFault, {}, std::move(reason), {}});
}

void ItemWriter::Finish() {
  if (batches_) batches_->Flush();
  if (lane_) lane_->Wait();
}

void ItemWriter::Push(Step step) {
  const size_t weight = kStepWeight + step.bytes.size();
  // The lane's tasks are copied; the step is moved into one that the lane holds alone.
  auto held = std::make_shared<Step>(std::move(step));
  lane_->Submit([this, held] { Do(*held); }, weight);
}

void ItemWriter::Do(Step& step) {
  switch (step.kind) {
    case StepKind::kBegin:
      lane_start_ = sink_.Begin(step.header);
      lane_path_ = std::move(step.header.path);
      return;
    case StepKind::kData:
      if (lane_start_.output && !lane_start_.output->Write(step.bytes.data(), step.bytes.size())) {
        lane_start_.output->RaiseWriteError();
      }
      return;
    case StepKind::kEnd:
      EndItem(sink_, lane_path_, lane_start_, step.end);
      return;
    case StepKind::kRecord:
      sink_.Record(step.header.path, std::move(step.bytes));
      return;
    case StepKind::kFault:
      sink_.RecordArchiveFault(std::move(step.bytes));
      return;
  }
}

}  // namespace dorvane
