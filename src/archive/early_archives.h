// Archives among the top archive's items, extracted while the top archive still is: each is
// read soon after it is in place, while its data is still in memory, and gone before the
// system has to write it out. The outcome is always the first pass's: the archives are
// looked at one after the other in the order that pass reads them, whatever order the top
// archive's threads place them in, and one is taken only when nothing of it can meet an item
// of the top archive or of any archive before it in that order (taken or not). Every other
// one, and every one after an archive whose places cannot be known before it is extracted,
// is left for the pass, which reads them in that order after those taken.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/archive_job.h"
#include "archive/place_claims.h"
#include "archive/run_memory.h"
#include "archive/written_places.h"
#include "work/thread_budget.h"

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
  /// Stops: archives not yet taken stay where they are.
  ~EarlyArchives();

  /// True for the formats of the archives that may be taken early: those whose first file
  /// holds a whole archive.
  static bool MayTake(ArchiveFormat format);

  /// From the top archive's sink, on its threads: a file is in place. Waits while enough
  /// taken archives are still waiting or being extracted.
  void Placed(const Directory& parent, const ItemParts& parts,
              const std::optional<FileIdentity>& identity);

  /// Once the top archive is extracted: looks at the archives still to be looked at and
  /// waits for those taken. Raises the first error of one taken, in the pass's order.
  std::vector<FirstPassArchive> Finish();

 private:
  /// An archive of the top archive's items, by its place in the pass's order.
  struct Slot {
    std::optional<FoundArchive> placed;  // once it is in place
    FirstPassArchive outcome;
    std::exception_ptr error;
  };
  struct Taken {
    size_t slot;
    OpenedArchive archive;
  };
  void Work();
  /// Opens the next archive in order and takes it or leaves it; under no lock (one thread at
  /// a time looks).
  void Look(size_t slot);
  void Leave(size_t slot, bool unknown_places);
  void Stop();

  ArchiveJobs& jobs_;
  RunMemory& memory_;
  WrittenPlaces& written_;
  size_t thread_count_ = 0;  // the workers granted: none takes an archive until it is known
  unsigned thread_share_ = 1;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
  std::unordered_map<NativeString, size_t> slot_of_;  // by the archive's place
  size_t next_ = 0;                                   // the first slot not yet looked at
  bool looking_ = false;                              // a thread looks at slot next_
  bool top_done_ = false;                             // no more archives will be placed
  std::deque<Taken> taken_;
  size_t unfinished_ = 0;  // taken and not yet extracted
  bool stopping_ = false;
  // Looked at one at a time, in order: the places of every archive looked at (taken or left).
  PlaceClaims claims_;
  // An archive whose places are unknown was left: every one after it is left too.
  bool leave_rest_ = false;
  // The volumes of the sets looked at (which are all left for the pass).
  std::set<std::string> claimed_volumes_;
  std::vector<WorkerTask> threads_;
};

}  // namespace dorvane
