// Archives among the top archive's items, extracted while the top archive still is: each is
// read soon after it is in place, while its data is still in memory, and gone before the
// system has to write it out. The outcome is always the first pass's: the archives are
// looked at one after the other in the order that pass reads them, whatever order the top
// archive's threads place them in, and the pass's scheduler takes one only when nothing of it
// can meet an item of the top archive or of any archive before it in that order (taken or
// not). Every other one, and every one after an archive whose places cannot be known before
// it is extracted, is left for the pass, which reads them in that order after those taken.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/archive_job.h"
#include "archive/pass_scheduler.h"
#include "archive/place_claims.h"
#include "archive/run_memory.h"
#include "archive/written_places.h"

namespace dorvane {

/// One archive of the first pass when archives were taken early, in the pass's order: left
/// for the pass, or what it did not extract when it was taken.
struct FirstPassArchive {
  std::optional<FoundArchive> left;
  std::vector<std::string> failures;
};

class EarlyArchives {
 public:
  /// Claims holds the places of the top archive's items; archives those of the items the scan
  /// takes as archives, in the order the first pass reads them. The archives taken record
  /// what they write in written.
  EarlyArchives(ArchiveJobs& jobs, RunMemory& memory, WrittenPlaces& written, PlaceClaims claims,
                std::vector<NativeString> archives);
  EarlyArchives(const EarlyArchives&) = delete;
  EarlyArchives& operator=(const EarlyArchives&) = delete;

  /// True for the formats of the archives that may be taken early: those whose first file
  /// holds a whole archive.
  static bool MayTake(ArchiveFormat format);

  /// From the top archive's sink, on its threads: a file is in place. The thread that places
  /// the next archive in the pass's order looks at it and at those placed after it, while the
  /// archives taken and not yet extracted are few enough; the next one extracted looks on.
  void Placed(const Directory& parent, const ItemParts& parts,
              const std::optional<FileIdentity>& identity);

  /// Once the top archive is extracted: looks at the archives still to be looked at and
  /// waits for those taken. Raises the first error of one taken, in the pass's order.
  std::vector<FirstPassArchive> Finish();

 private:
  /// An archive of the top archive's items, by its place in the pass's order.
  struct Slot {
    std::optional<FoundArchive> placed;  // once it is in place (under the lock)
    std::optional<OpenedArchive> taken;  // until its job extracts it
    FirstPassArchive outcome;
  };
  /// While the top archive is extracted: looks at the slots from the next one on while they
  /// are in place and the scheduler has room, unless another thread is at it (one thread at
  /// a time looks).
  void LookOnward();
  /// Looks at slot next_ and moves on; the lock is let go meanwhile.
  void LookAtNext(std::unique_lock<std::mutex>& lock);
  /// Opens the archive found in place for the slot and has the scheduler take it, or leaves
  /// it.
  void Look(size_t slot, const FoundArchive& found);
  void Extract(size_t slot);

  ArchiveJobs& jobs_;
  RunMemory& memory_;
  WrittenPlaces& written_;
  unsigned thread_share_ = 1;
  std::unordered_map<NativeString, size_t> slot_of_;  // by the archive's place
  std::mutex mutex_;
  std::vector<Slot> slots_;
  std::condition_variable looked_;
  size_t next_ = 0;        // the first slot not yet looked at
  bool looking_ = false;   // a thread looks at slot next_
  bool top_done_ = false;  // Finish looks at the rest
  // The volumes of the sets looked at (which are all left for the pass).
  std::set<std::string> claimed_volumes_;
  // Last, so that the jobs it runs end before the slots they extract go.
  PassScheduler scheduler_;
  bool taking_ = false;  // workers were granted: archives are looked at
};

}  // namespace dorvane
