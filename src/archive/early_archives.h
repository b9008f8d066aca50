// Archives among the top archive's items, extracted while the top archive still is: each is
// read as soon as it is in place, while its data is still in memory, and gone before the
// system has to write it out. One is taken only when nothing of it can meet an item of the
// top archive or of another one taken, so the outcome is what the first pass would give; the
// others are left for that pass.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive/nested_extraction.h"
#include "archive/place_claims.h"

namespace dorvane {

class NestedExtraction::EarlyArchives {
 public:
  /// Claims holds the places of the top archive's items.
  EarlyArchives(NestedExtraction& run, PlaceClaims claims);
  EarlyArchives(const EarlyArchives&) = delete;
  EarlyArchives& operator=(const EarlyArchives&) = delete;
  /// Stops: archives not yet taken stay where they are.
  ~EarlyArchives();

  /// True for the names of the archives that may be taken early: formats whose first file
  /// holds a whole archive.
  static bool MayTake(const NativeString& name);
  /// True for a name a later volume of a set can have ("x.z01", "x.r00", "x.7z.001").
  static bool MayBeVolume(const NativeString& name);

  /// From the top archive's sink, on its threads: a file is in place. Waits while enough
  /// taken archives are still waiting or being extracted.
  void Placed(const Directory& parent, const ItemParts& parts);
  /// Waits for the taken archives. What they did not extract goes to failures, the found
  /// archives not taken to left, in the order they came.
  void Finish(std::vector<std::string>& failures, std::vector<FoundArchive>& left);

 private:
  void Work();
  void Extract(const FoundArchive& found);
  void Stop();

  NestedExtraction& run_;
  size_t thread_count_;
  unsigned thread_share_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<FoundArchive> waiting_;
  size_t unfinished_ = 0;  // waiting and being extracted
  bool stopping_ = false;
  std::vector<FoundArchive> left_;
  std::vector<std::string> failures_;
  std::exception_ptr error_;
  // Taken one at a time: the checks against the contents handled and the places claimed.
  std::mutex open_mutex_;
  PlaceClaims claims_;
  std::vector<std::thread> threads_;
};

}  // namespace dorvane
