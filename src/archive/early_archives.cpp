#include "archive/early_archives.h"

#include <algorithm>
#include <utility>

#include "platform/text.h"

namespace dorvane {
namespace {

// Taken archives waiting or being extracted, per thread, before the top archive's sink waits:
// the rest of the top archive is written no faster than they are read and gone.
constexpr size_t kUnfinishedPerThread = 2;

}  // namespace

EarlyArchives::EarlyArchives(ArchiveJobs& jobs, RunMemory& memory, WrittenPlaces& written,
                             PlaceClaims claims, std::vector<NativeString> archives)
    : jobs_(jobs),
      memory_(memory),
      written_(written),
      slots_(archives.size()),
      claims_(std::move(claims)) {
  for (size_t i = 0; i < archives.size(); ++i) slot_of_.emplace(std::move(archives[i]), i);
  ThreadBudget& budget = ThreadBudget::Process();
  // Half the budget's workers at most: the top archive's own parts take theirs meanwhile.
  const size_t wanted = std::max(1u, budget.threads() / 2);
  // Each taken archive spreads its items over its share of the budget.
  thread_share_ = static_cast<unsigned>((budget.threads() + wanted - 1) / wanted);
  for (size_t i = 0; i < wanted; ++i) {
    WorkerTask worker = budget.TryStart([this] { Work(); });
    if (!worker.joinable()) break;  // fewer workers: the others take more
    threads_.push_back(std::move(worker));
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    thread_count_ = threads_.size();
    if (thread_count_ == 0) stopping_ = true;  // nothing is taken: all is left
  }
  changed_.notify_all();
}

EarlyArchives::~EarlyArchives() {
  Stop();
}

bool EarlyArchives::MayTake(ArchiveFormat format) {
  return format == ArchiveFormat::kZip || format == ArchiveFormat::kSevenZip;
}

void EarlyArchives::Placed(const Directory& parent, const ItemParts& parts,
                           const std::optional<FileIdentity>& identity) {
  const NativeString& name = parts.back();
  const std::optional<ArchiveFormat> format = ArchiveFormatOfName(name);
  if (!format) return;
  const auto slot = slot_of_.find(ItemPlaceKey(parts));
  if (slot == slot_of_.end()) return;
  // What the first pass would find there: the file this run placed, unless another has
  // replaced it since.
  const EntryStatus status = parent.Status(name);
  if (status.type != EntryType::kFile || (identity && status.identity != *identity) ||
      !memory_.MayRead(status)) {
    return;
  }
  FoundArchive found{ItemParts(parts.begin(), parts.end() - 1), name, status, *format};
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock,
                [this] { return stopping_ || unfinished_ < thread_count_ * kUnfinishedPerThread; });
  slots_[slot->second].placed = std::move(found);
  changed_.notify_all();
}

void EarlyArchives::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto may_look = [this] {
    return !stopping_ && !looking_ && next_ < slots_.size() &&
           (slots_[next_].placed || top_done_) &&
           unfinished_ < thread_count_ * kUnfinishedPerThread;
  };
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !taken_.empty() || may_look(); });
    if (!taken_.empty()) {
      Taken job = std::move(taken_.front());
      taken_.pop_front();
      lock.unlock();
      Slot& slot = slots_[job.slot];
      try {
        slot.outcome.failures = jobs_.Extract(job.archive, false, written_);
      } catch (...) {
        slot.error = std::current_exception();
      }
      lock.lock();
      --unfinished_;
      changed_.notify_all();
      continue;
    }
    if (!may_look()) return;  // stopping
    looking_ = true;
    const size_t slot = next_;
    lock.unlock();
    try {
      Look(slot);
    } catch (...) {
      slots_[slot].error = std::current_exception();
    }
    lock.lock();
    looking_ = false;
    ++next_;
    changed_.notify_all();
  }
}

void EarlyArchives::Look(size_t index) {
  Slot& slot = slots_[index];
  // Never placed (skipped or failed): the first pass would not find it either.
  if (!slot.placed) return;
  const FoundArchive& found = *slot.placed;
  if (leave_rest_ || !MayTake(found.format)) {
    Leave(index, true);
    return;
  }
  ArchiveJobs::OpenOutcome outcome = jobs_.Open(found, claimed_volumes_);
  slot.outcome.failures = std::move(outcome.failures);
  if (outcome.later_volume) {
    // A later volume of a set: the pass sees to it with the others.
    Leave(index, true);
    return;
  }
  std::optional<OpenedArchive>& opened = outcome.opened;
  if (!opened) return;  // gone, changed or kept, as the first pass would find it
  const std::optional<std::vector<NativeString>> places = opened->reader->ItemPlaces();
  const bool known = places && opened->reader->SetVolumePaths().empty();
  if (known && claims_.ClaimApart(*places)) {
    opened->reader->set_thread_share(thread_share_);
    std::lock_guard<std::mutex> lock(mutex_);
    taken_.push_back({index, std::move(*opened)});
    ++unfinished_;
    changed_.notify_all();
    return;
  }
  // Read again by the pass, as for the first time. An archive after it that meets it comes
  // after it there too.
  memory_.Forget(RelativeKey(found));
  if (known) claims_.Claim(*places);
  Leave(index, !known);
}

void EarlyArchives::Leave(size_t index, bool unknown_places) {
  slots_[index].outcome.left = slots_[index].placed;
  // Any archive after it might meet it: all of them go after it, in the pass.
  if (unknown_places) leave_rest_ = true;
}

std::vector<FirstPassArchive> EarlyArchives::Finish() {
  if (threads_.empty()) {
    // No thread to be had: the pass reads every one.
    for (Slot& slot : slots_) slot.outcome.left = slot.placed;
  } else {
    std::unique_lock<std::mutex> lock(mutex_);
    top_done_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return next_ == slots_.size() && unfinished_ == 0; });
  }
  Stop();
  std::vector<FirstPassArchive> outcomes;
  for (Slot& slot : slots_) {
    if (slot.error) std::rethrow_exception(slot.error);
    outcomes.push_back(std::move(slot.outcome));
  }
  return outcomes;
}

void EarlyArchives::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // Not extracted after all: they stay where they are (the run is ending).
    unfinished_ -= taken_.size();
    taken_.clear();
  }
  changed_.notify_all();
  for (WorkerTask& thread : threads_) thread.Join();
  threads_.clear();
}

}  // namespace dorvane
