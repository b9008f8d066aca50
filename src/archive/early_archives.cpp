#include "archive/early_archives.h"

#include <algorithm>
#include <utility>

#include "work/thread_budget.h"

namespace dorvane {
namespace {

/// Half the budget's workers at first: the top archive's own parts take theirs meanwhile.
size_t FirstWorkers(const ThreadBudget& budget) {
  return std::max(1u, budget.threads() / 2);
}

}  // namespace

EarlyArchives::EarlyArchives(ArchiveJobs& jobs, RunMemory& memory, WrittenPlaces& written,
                             PlaceClaims claims, std::vector<NativeString> archives)
    : jobs_(jobs),
      memory_(memory),
      written_(written),
      slots_(archives.size()),
      scheduler_(ThreadBudget::Process().threads(), FirstWorkers(ThreadBudget::Process())) {
  for (size_t i = 0; i < archives.size(); ++i) slot_of_.emplace(std::move(archives[i]), i);
  const size_t workers = scheduler_.workers();
  // Nothing is looked at without a worker to take it: the pass reads every one.
  taking_ = workers > 0;
  // Each taken archive spreads its items over its share of the budget.
  const unsigned threads = ThreadBudget::Process().threads();
  if (taking_) thread_share_ = static_cast<unsigned>((threads + workers - 1) / workers);
  scheduler_.Hold(std::move(claims));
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
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The top archive's items are apart: each place is written once.
    slots_[slot->second].placed =
        FoundArchive{ItemParts(parts.begin(), parts.end() - 1), name, status, *format};
  }
  if (taking_) LookOnward();
}

void EarlyArchives::LookOnward() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Another thread looks at this one too when it comes to it; once the top archive is done,
  // Finish looks at the rest.
  if (looking_ || top_done_) return;
  looking_ = true;
  // The job that ends next looks on when there is no room now.
  while (!top_done_ && next_ < slots_.size() && slots_[next_].placed && scheduler_.HasRoom()) {
    LookAtNext(lock);
  }
  looking_ = false;
  looked_.notify_all();
}

void EarlyArchives::LookAtNext(std::unique_lock<std::mutex>& lock) {
  const size_t slot = next_;
  const std::optional<FoundArchive> placed = slots_[slot].placed;
  lock.unlock();
  try {
    // Never placed (skipped or failed): the first pass would not find it either.
    if (placed) Look(slot, *placed);
  } catch (...) {
    scheduler_.Fail(std::current_exception());
  }
  lock.lock();
  ++next_;
}

void EarlyArchives::Look(size_t index, const FoundArchive& found) {
  Slot& slot = slots_[index];
  if (!scheduler_.Taking() || !MayTake(found.format)) {
    // Any archive after it might meet it: all of them go after it, in the pass.
    scheduler_.LeaveRest();
    slot.outcome.left = found;
    return;
  }
  ArchiveJobs::OpenOutcome outcome = jobs_.Open(found, claimed_volumes_);
  slot.outcome.failures = std::move(outcome.failures);
  if (outcome.later_volume) {
    // A later volume of a set: the pass sees to it with the others.
    scheduler_.LeaveRest();
    slot.outcome.left = found;
    return;
  }
  if (!outcome.opened) return;  // gone, changed or kept, as the first pass would find it
  ArchiveReader& reader = *outcome.opened->reader;
  std::optional<std::vector<NativeString>> places = reader.ItemPlaces();
  if (!reader.SetVolumePaths().empty()) places.reset();
  reader.set_thread_share(thread_share_);
  slot.taken = std::move(outcome.opened);
  // Once taken, the slot is its job's.
  if (scheduler_.TryTake({std::move(places), [this, index] { Extract(index); }})) return;
  // Read again by the pass, as for the first time.
  slot.taken.reset();
  memory_.Forget(RelativeKey(found));
  slot.outcome.left = found;
}

void EarlyArchives::Extract(size_t index) {
  Slot& slot = slots_[index];
  slot.outcome.failures = jobs_.Extract(*slot.taken, false, written_);
  slot.taken.reset();
  LookOnward();  // there is room again
}

std::vector<FirstPassArchive> EarlyArchives::Finish() {
  if (taking_) {
    // Every Placed call has returned: this thread looks at what is left, once the thread
    // looking now is done, and runs taken ones itself while there is no room for more.
    std::unique_lock<std::mutex> lock(mutex_);
    top_done_ = true;
    looked_.wait(lock, [this] { return !looking_; });
    looking_ = true;
    while (next_ < slots_.size()) {
      lock.unlock();
      scheduler_.WaitForRoom();
      lock.lock();
      LookAtNext(lock);
    }
    looking_ = false;
  } else {
    for (Slot& slot : slots_) slot.outcome.left = slot.placed;
  }
  scheduler_.Finish();
  std::vector<FirstPassArchive> outcomes;
  for (Slot& slot : slots_) outcomes.push_back(std::move(slot.outcome));
  return outcomes;
}

}  // namespace dorvane
