#include "archive/item_batches.h"

#include <algorithm>
#include <utility>

#include "work/run_in_order.h"

namespace dorvane {
namespace {

// A batch is written once it holds this many files or bytes; two batches (one read, one
// written) are the most held in memory. Each file of the batch being written keeps its
// temporary open until the batch's files are placed.
constexpr size_t kBatchFiles = 128;
constexpr uint64_t kBatchBytes = 8 << 20;
// Larger files go straight through the sink.
constexpr uint64_t kMaxFileBytes = 1 << 20;
// What making a file costs beside its bytes, in bytes, for splitting a batch evenly.
constexpr uint64_t kFileCost = 16 << 10;

}  // namespace

ItemBatches::ItemBatches(ItemSink& sink, ThreadBudget& budget)
    : sink_(sink), budget_(budget), threads_(budget_.threads()) {}

ItemBatches::~ItemBatches() {
  batch_ = WorkerTask();  // waits for the batch
  // The siblings' files held back for the archive's own place belong to the sink now.
  for (Run& run : runs_) {
    if (run.sink) sink_.Absorb(*run.sink);
  }
}

bool ItemBatches::Takes(const ItemHeader& header, uint64_t size) const {
  if (threads_ < 2 || header.kind != ItemKind::kFile || size > kMaxFileBytes) return false;
  // A path the sink skips or refuses is left to it, in turn.
  const std::optional<ItemParts> parts = SafeItemPath(header.path);
  return parts && !parts->empty();
}

void ItemBatches::MakeRun(Run& run, std::vector<std::unique_ptr<ItemOutput>>& made) const {
  for (run.made_end = run.begin; run.made_end < run.end; ++run.made_end) {
    const QueuedFile& file = writing_[run.made_end];
    std::unique_ptr<ItemOutput> out = run.sink->Begin(file.header).output;
    if (!out) continue;
    if (!out->Write(writing_data_.data() + file.offset, file.size)) out->RaiseWriteError();
    if (file.failure) {
      out->Fail(*file.failure);
    } else {
      made[run.made_end] = std::move(out);
    }
  }
}

bool ItemBatches::Meets(const NativeString& key) const {
  if (places_.count(key) != 0) return true;
  // One of them would be a directory of the other.
  for (size_t slash = key.find('/'); slash != NativeString::npos;
       slash = key.find('/', slash + 1)) {
    if (places_.count(key.substr(0, slash)) != 0) return true;
  }
  NativeString below = key;
  below += '/';
  const auto next = places_.lower_bound(below);
  return next != places_.end() && next->compare(0, below.size(), below) == 0;
}

uint64_t ItemBatches::Open() {
  if (open_) filling_data_.resize(*open_);
  // Room for a whole batch and its last file, taken once for each of the two buffers.
  filling_data_.reserve(kBatchBytes + kMaxFileBytes);
  open_ = filling_data_.size();
  return ++open_number_;
}

bool ItemBatches::Append(uint64_t file, const void* data, size_t size) {
  if (!open_ || file != open_number_) return false;
  const auto* bytes = static_cast<const unsigned char*>(data);
  filling_data_.insert(filling_data_.end(), bytes, bytes + size);
  return true;
}

std::span<const unsigned char> ItemBatches::DataOf(uint64_t file) const {
  if (!open_ || file != open_number_) return {};
  return std::span<const unsigned char>(filling_data_).subspan(*open_);
}

void ItemBatches::Drop(uint64_t file) {
  if (open_ && file == open_number_) filling_data_.resize(*std::exchange(open_, std::nullopt));
}

void ItemBatches::Add(uint64_t file, ItemHeader header, std::optional<std::string> failure) {
  if (failed_) {  // one at a time, it would never have been reached
    Drop(file);
    return;
  }
  if (!open_ || file != open_number_) {
    Flush();  // recorded after every file before it
    sink_.Record(header.path, failure.value_or("its data was dropped before its end"));
    return;
  }
  NativeString key = ItemPlaceKey(SafeItemPath(header.path).value_or(ItemParts()));
  if (Meets(key)) Dispatch();  // the later file must come after the earlier one
  const size_t offset = *std::exchange(open_, std::nullopt);
  const size_t size = filling_data_.size() - offset;
  filling_bytes_ += size;
  filling_.push_back({std::move(header), offset, size, std::move(failure)});
  places_.insert(std::move(key));
  if (filling_.size() >= kBatchFiles || filling_bytes_ >= kBatchBytes) Dispatch();
}

void ItemBatches::Flush() {
  Dispatch();
  Wait();
}

void ItemBatches::Dispatch() {
  Wait();
  if (failed_) {  // what was added since the failure goes, keeping the open file's bytes
    filling_data_.erase(
        filling_data_.begin(),
        filling_data_.begin() + static_cast<std::ptrdiff_t>(open_.value_or(filling_data_.size())));
    if (open_) open_ = 0;
    filling_.clear();
    places_.clear();
    filling_bytes_ = 0;
  }
  if (filling_.empty()) return;
  writing_ = std::exchange(filling_, {});
  // The buffer written last is filled next; an open file's bytes come along to it.
  std::swap(writing_data_, filling_data_);
  filling_data_.clear();
  if (open_) {
    filling_data_.insert(filling_data_.end(), writing_data_.begin() + *open_, writing_data_.end());
    writing_data_.resize(*open_);
    open_ = 0;
  }
  places_.clear();
  filling_bytes_ = 0;
  runs_ = SplitBatch();
  for (Run& run : runs_) run.sink = sink_.Sibling();
  // Behind the reader on a worker when one is free, else here; either way its runs go to
  // as many workers as the budget grants.
  batch_ = budget_.TryStart([this] { WriteBatch(); });
  if (batch_.joinable()) return;
  try {
    WriteBatch();
  } catch (...) {
    batch_failure_ = std::current_exception();
  }
}

void ItemBatches::WriteBatch() {
  std::vector<std::unique_ptr<ItemOutput>> made(writing_.size());
  std::exception_ptr failure;
  size_t failed_at = writing_.size();
  try {
    RunInOrder(
        runs_.size(), [&](size_t part) { MakeRun(runs_[part], made); }, budget_);
  } catch (...) {
    // The failure raised is that of the first run that failed, at its first failing file.
    failure = std::current_exception();
    const auto stopped = std::find_if(runs_.begin(), runs_.end(),
                                      [](const Run& run) { return run.made_end < run.end; });
    failed_at = stopped != runs_.end() ? stopped->made_end : 0;
    // The runs after it made files and records never reached one at a time: they go.
    for (auto later = stopped + 1; later != runs_.end(); ++later) {
      for (size_t i = later->begin; i < later->end; ++i) made[i].reset();
      later->sink.reset();
    }
  }
  RunInOrder(
      runs_.size(),
      [&](size_t part) {
        const Run& run = runs_[part];
        for (size_t i = run.begin; i < std::min(run.end, failed_at); ++i) {
          if (const std::unique_ptr<ItemOutput> out = std::move(made[i])) out->Commit();
        }
      },
      budget_);
  if (failure) std::rethrow_exception(failure);
}

void ItemBatches::Wait() {
  std::exception_ptr failure = std::exchange(batch_failure_, nullptr);
  try {
    batch_.Join();
  } catch (...) {
    failure = std::current_exception();
  }
  std::vector<Run> runs = std::exchange(runs_, {});
  writing_.clear();
  for (Run& run : runs) {
    if (run.sink) sink_.Absorb(*run.sink);
  }
  // The first failure in item order ends the extraction, as it would one file at a time.
  if (failure) {
    failed_ = true;
    std::rethrow_exception(failure);
  }
}

std::vector<ItemBatches::Run> ItemBatches::SplitBatch() const {
  uint64_t total = 0;
  for (const QueuedFile& file : writing_) total += kFileCost + file.size;
  const size_t count = std::min<size_t>(threads_, writing_.size());
  std::vector<Run> runs;
  uint64_t taken = 0;
  size_t begin = 0;
  for (size_t i = 0; i < writing_.size(); ++i) {
    taken += kFileCost + writing_[i].size;
    if (runs.size() + 1 < count && taken >= total / count * (runs.size() + 1)) {
      runs.push_back({begin, i + 1, nullptr, begin});
      begin = i + 1;
    }
  }
  if (begin < writing_.size()) runs.push_back({begin, writing_.size(), nullptr, begin});
  return runs;
}

}  // namespace dorvane
