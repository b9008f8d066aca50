// One archive a run found among what it wrote (or, in the tree's scope, in the tree): the checks
// before it is read, its reader with its set's volumes, its extraction into the output
// directory, and whether it then goes or is kept, with why. Every result comes back by value;
// what the run remembers across archives is its RunMemory.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_reader.h"
#include "archive/item_sink.h"
#include "archive/run_memory.h"
#include "archive/written_places.h"
#include "platform/directory.h"

namespace dorvane {

/// What the passes after the top archive read: the archives the run itself wrote (the
/// default), or every archive of the caller in the output tree.
enum class NestedScope { kOwnItems, kTree };

/// The reason a file that is no archive is kept.
inline constexpr const char* kNotAnArchive = "cannot open the file as an archive";

/// A found archive: the parts of its directory below the output directory, its name, and
/// what it was when it was found.
struct FoundArchive {
  ItemParts parts;
  NativeString name;
  EntryStatus status;
  ArchiveFormat format = ArchiveFormat::kZip;  // as its name told when it was found
  bool own = true;  // written by this run (else found in the tree's scope)
};

/// Its parts and name.
ItemParts PartsOf(const FoundArchive& found);
/// Its path below the output directory, for messages.
std::string RelativeText(const FoundArchive& found);
/// Its parts and name joined by "/", as they stand: the key of the paths handled.
NativeString RelativeKey(const FoundArchive& found);
/// The same as ItemPlaceKey gives it.
NativeString PlaceKey(const FoundArchive& found);

/// A found archive opened for reading, with the directory below the root that holds it.
struct OpenedArchive {
  FoundArchive found;
  Directory below;  // not open when the archive lies in the root itself
  std::unique_ptr<ArchiveReader> reader;
  const Directory& parent(const Directory& root) const {
    return found.parts.empty() ? root : below;
  }
};

/// The names of the other volumes of a set beside it in parent, or nothing when one lies
/// elsewhere.
std::optional<std::vector<NativeString>> OtherVolumeNames(
    const Directory& parent, const std::vector<std::string>& volume_paths);

/// A problem as the outcome error lists it.
std::string ProblemText(const ExtractionProblem& problem);
/// The problems joined by separator, the first limit of them, then "and N more".
std::string JoinedProblems(const std::vector<std::string>& texts, size_t limit,
                           const char* separator);

class ArchiveJobs {
 public:
  /// Progress: where the call's sinks report (null: nowhere).
  ArchiveJobs(const Directory& root, NestedScope scope, RunMemory& memory, WrittenFiles& run_files,
              CallProgress* progress);

  /// What opening a found archive came to.
  struct OpenOutcome {
    std::optional<OpenedArchive> opened;  // to be extracted
    std::vector<std::string> failures;    // why it is kept, when it is
    bool later_volume = false;            // a later volume of a set: it waits for its first
  };
  /// The checks before a found archive is read, and its reader: nothing opened when it is not
  /// to be read now (gone, changed, kept: then failures says why; a volume that a set opened
  /// before it in this pass reads, named in claimed_volumes, where this one's set adds its
  /// own; a later volume of a set, which waits for its first).
  OpenOutcome Open(const FoundArchive& found, std::set<std::string>& claimed_volumes);
  /// Extracts, then deletes or keeps the archive (with the other volumes of its set); gives
  /// what was not extracted. The archives it writes are recorded in written. Alone: it is the
  /// only archive of its pass (a compressed tar may then be read in one stream).
  std::vector<std::string> Extract(OpenedArchive& opened, bool alone, WrittenPlaces& written);

  /// The leave for an archive that is the only one of its pass to read a compressed tar
  /// straight (StraightTarLeave), the files it writes then recorded in written. Alone, when
  /// given, is asked last whether nothing else of the tree would be expanded beside it.
  class StraightTar;
  StraightTar LeaveForStraightTar(WrittenPlaces& written, std::function<bool()> alone = nullptr);

 private:
  /// Deletes the other volumes of an archive's set once the set came out whole; a volume
  /// that cannot be deleted is kept and reported.
  void RemoveOtherVolumes(const OpenedArchive& opened, const VolumeFacts& facts,
                          std::vector<std::string>& failures);
  /// In the run's own scope, the name of a volume of the set that the run did not write.
  std::optional<std::string> VolumeNotWritten(const std::vector<std::string>& volumes) const;
  void Keep(const Directory& parent, const FoundArchive& found, const std::string& reason,
            std::vector<std::string>& failures);

  const Directory& root_;
  NestedScope scope_;
  RunMemory& memory_;
  WrittenFiles& run_files_;
  CallProgress* progress_;
};

class ArchiveJobs::StraightTar final : public StraightTarLeave {
 public:
  StraightTar(const Directory& root, RunMemory& memory, WrittenFiles& run_files,
              WrittenPlaces& written, std::function<bool()> alone);
  bool Allows(const NativeString& name) override;
  ItemSink::PlacedFile Recorder() override { return straight_.Recorder(); }
  void Whole(const NativeString& name) override;

 private:
  const Directory& root_;
  RunMemory& memory_;
  WrittenPlaces& written_;
  std::function<bool()> alone_;
  WrittenPlaces straight_;  // what the straight reading wrote, until it came out whole
};

}  // namespace dorvane
