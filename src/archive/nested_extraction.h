// ExtractArc's run: the top archive, then passes that expand every archive it wrote into the
// output directory and delete it, then those these wrote, until a pass writes none. (In the
// scope of the whole tree, a pass reads every archive the tree holds.) The whole tree is
// reached through one handle of the output directory, one part at a time.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_job.h"
#include "archive/archive_reader.h"
#include "archive/early_archives.h"
#include "archive/place_claims.h"
#include "archive/run_memory.h"
#include "archive/written_places.h"
#include "platform/directory.h"
#include "platform/files.h"

namespace dorvane {

/// The scope the setting nested_scope asks for ("items", the default, or "tree"); raises a
/// named Error for any other value.
NestedScope NestedScopeSetting();

class NestedExtraction {
 public:
  /// A run into the output directory; everything it holds belongs to this run alone.
  NestedExtraction(NativePath output_directory, NestedScope scope);

  /// The top extraction and the passes. Once everything that could be extracted is, raises
  /// one Error naming the archive and everything that was not: the top archive that is no
  /// archive, its items that failed or were skipped, the nested archives that were kept.
  void ExtractWithNested(const std::string& archive_path, ArchiveFormat format);

 private:
  /// What each found archive of a pass did not extract, in the pass's order.
  using PassFailures = std::vector<std::vector<std::string>>;

  /// The archives of the next pass, in the order they are read in (ComesBefore): those the
  /// round recorded in written wrote that still stand there as written, or (in the tree's
  /// scope) every archive of the caller in the tree; with the later volumes still waiting for
  /// their first. True when there are any.
  bool FindArchives(WrittenPlaces& written);
  /// Every archive of the caller in the tree, walked one folder at a time from a stack of
  /// its own; those the round wrote are marked as the run's own.
  void ScanTree(const WrittenPlaces& written);
  /// True when the tree's scope is in use and the tree holds an archive the first pass would
  /// read beside the top archive's.
  bool TreeHoldsArchives();
  /// The file of that name in the folder of those parts, reached again part by part, when it
  /// is one passes may read.
  std::optional<FoundArchive> StillWritten(ItemParts parts, const NativeString& name,
                                           ArchiveFormat format) const;
  /// Reads the archives left for the first pass; the failures of every archive of that pass
  /// then follow the run's own in the pass's order.
  void ExtractRestOfFirstPass(std::vector<FirstPassArchive>& archives);
  /// Opens a found archive of the pass; a later volume of a set waits for its first.
  std::optional<OpenedArchive> OpenFound(const FoundArchive& found,
                                         std::vector<std::string>& failures);
  /// Keeps the later volumes that are still waiting when nothing else is left to extract.
  void KeepWaitingLaterVolumes();
  /// The places of the top archive's items, when archives among them may be extracted while
  /// it still is (EarlyArchives): the first pass would read no archive beside them, and no
  /// item of the top archive can meet another or be a later volume of a set. Archives gives
  /// the places of those among them the scan takes as archives, in the order passes read them.
  std::optional<PlaceClaims> EarlyClaims(ArchiveReader& top, std::vector<NativeString>& archives);
  /// The found archives of one pass, on several threads when no two of them can meet. Whole:
  /// no other archive belongs to the pass (one found alone may then be read in a single
  /// stream).
  PassFailures ExtractPass(bool whole);
  /// Found archives begin to end of the pass, opened together.
  void ExtractBatch(size_t begin, size_t end, PassFailures& failures);
  /// The places of the opened archives' own files and of their sets' other volumes, or
  /// nothing when those are not apart or not known.
  std::optional<PlaceClaims> ArchivePlaces(const std::vector<OpenedArchive>& opened) const;
  /// A pass's failures after the run's own, in the pass's order.
  void AddFailures(const PassFailures& failures);

  NativePath output_directory_;
  NestedScope scope_;
  // The call's progress, taken on the calling thread: every sink of the run reports to it.
  CallProgress* progress_;
  Directory root_;
  // The files it never reads, those it kept and the contents it handled.
  RunMemory memory_;
  WrittenFiles run_files_;
  ArchiveJobs jobs_;
  // The archives the top archive wrote, and those the archives of the pass under way wrote:
  // the next pass's.
  WrittenPlaces top_written_;
  WrittenPlaces pass_written_;
  // The paths of the volumes that sets opened in this pass read beside their first: they go
  // or stay with their set, and are not opened on their own.
  std::set<std::string> claimed_volumes_;
  // The later volumes of sets met in this pass: never read on their own; they go when their
  // set is extracted from its first volume, and are kept when that never happens.
  std::vector<FoundArchive> waiting_later_volumes_;
  std::vector<FoundArchive> found_archives_;
  // What was not extracted, in the order met.
  std::vector<std::string> failures_;
};

}  // namespace dorvane
