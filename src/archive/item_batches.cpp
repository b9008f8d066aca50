#include "archive/item_batches.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "work/run_in_order.h"

namespace dorvane {
namespace {

// A batch is written once it holds this many files or bytes; two batches (one read, one
// written) are the most held in memory. Each file of a part of the batch being written keeps
// its temporary open until the part's files are placed: the parts are as large as the
// process's allowance of open files grants.
constexpr size_t kBatchFiles = 256;
constexpr uint64_t kBatchBytes = 8 << 20;
// Larger files go straight through the sink.
constexpr uint64_t kMaxFileBytes = 1 << 20;
// What making a file costs beside its bytes, in bytes, for splitting a batch evenly.
constexpr uint64_t kFileCost = 16 << 10;

/// The runs of a part that have made their files, and where the first failure stopped: a run
/// places its files once every run before it has made its own, so it knows whether a file
/// before them failed without waiting for the runs after it.
class MadeRuns {
 public:
  MadeRuns(size_t runs, size_t none) : made_(runs, false), failed_at_(runs, none) {}

  /// Run `index` has made its files (failed_at is `none`) or stopped at failed_at; waits for
  /// the runs before it, then gives the first file that failed in any run up to it.
  size_t Made(size_t index, size_t failed_at) {
    std::unique_lock<std::mutex> lock(mutex_);
    made_[index] = true;
    failed_at_[index] = failed_at;
    while (made_before_ < made_.size() && made_[made_before_]) ++made_before_;
    changed_.notify_all();
    // Runs are taken in index order, so every run before this one is under way and never waits
    // on a later one: this wait ends.
    changed_.wait(lock, [&] { return made_before_ >= index; });
    return *std::min_element(failed_at_.begin(), failed_at_.begin() + index + 1);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> made_;
  size_t made_before_ = 0;         // runs [0, made_before_) have made their files
  std::vector<size_t> failed_at_;  // the file each run stopped at, or `none`
};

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
  // Writers on many threads at once share the process's descriptors: with none granted the
  // files go one at a time, holding no more open than a writer without batches.
  grant_ = OpenFileAllowance::Process().TryTake(writing_.size());
  runs_ = SplitBatch(std::max<size_t>(grant_.files(), 1));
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
  const OpenFileAllowance::Grant grant = std::move(grant_);  // given back once all are placed
  std::vector<std::unique_ptr<ItemOutput>> made(writing_.size());
  for (size_t first = 0; first < runs_.size();) {
    size_t last = first + 1;
    while (last < runs_.size() && runs_[last].part == runs_[first].part) ++last;
    try {
      WritePart(first, last, made);
    } catch (...) {
      // The later parts were never begun: nothing of theirs is absorbed.
      for (size_t later = last; later < runs_.size(); ++later) runs_[later].sink.reset();
      throw;
    }
    first = last;
  }
}

void ItemBatches::WritePart(size_t first, size_t last,
                            std::vector<std::unique_ptr<ItemOutput>>& made) {
  const auto runs = std::span<Run>(runs_).subspan(first, last - first);
  const size_t none = runs.back().end;
  MadeRuns progress(runs.size(), none);
  RunInOrder(
      runs.size(),
      [&](size_t index) {
        Run& run = runs[index];
        std::exception_ptr failure;
        try {
          MakeRun(run, made);
        } catch (...) {
          failure = std::current_exception();
        }
        const size_t failed_at = progress.Made(index, failure ? run.made_end : none);
        if (failed_at < run.begin) {
          // A file before this run failed: its files and records were never reached one at a
          // time, and go.
          for (size_t i = run.begin; i < run.end; ++i) made[i].reset();
          run.sink.reset();
          return;
        }
        for (size_t i = run.begin; i < std::min(run.end, failed_at); ++i) {
          if (const std::unique_ptr<ItemOutput> out = std::move(made[i])) out->Commit();
        }
        // Its record waits for the batch's end; the descriptor of its directory need not.
        if (run.sink) run.sink->ForgetDirectory();
        if (failure) std::rethrow_exception(failure);
      },
      budget_);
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

std::vector<ItemBatches::Run> ItemBatches::SplitBatch(size_t part_files) const {
  std::vector<Run> runs;
  for (size_t part_begin = 0; part_begin < writing_.size(); part_begin += part_files) {
    const size_t part_end = std::min(writing_.size(), part_begin + part_files);
    uint64_t total = 0;
    for (size_t i = part_begin; i < part_end; ++i) total += kFileCost + writing_[i].size;
    const size_t part = runs.size();
    const size_t count = std::min<size_t>(threads_, part_end - part_begin);
    size_t made = 0;  // runs of this part so far
    uint64_t taken = 0;
    size_t begin = part_begin;
    for (size_t i = part_begin; i < part_end; ++i) {
      taken += kFileCost + writing_[i].size;
      if (made + 1 < count && taken >= total / count * (made + 1)) {
        runs.push_back({begin, i + 1, nullptr, begin, part});
        ++made;
        begin = i + 1;
      }
    }
    if (begin < part_end) runs.push_back({begin, part_end, nullptr, begin, part});
  }
  return runs;
}

}  // namespace dorvane
