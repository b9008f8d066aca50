#include "archive/nested_extraction.h"

#include <algorithm>

#include "archive/archive_factory.h"
#include "archive/early_archives.h"
#include "archive/pass_scheduler.h"
#include "platform/ascii.h"
#include "platform/error.h"
#include "platform/file_error.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "work/thread_budget.h"

namespace dorvane {
namespace {

// The outcome error lists this many failures, then counts the rest.
constexpr size_t kListedFailures = 10;

// Nested archives of one pass are opened this many at a time, and extracted on as many threads
// of the budget as there are archives of the batch: the files held open stay few.
constexpr size_t kNestedBatch = 64;

constexpr const char* kLaterVolumeWithoutFirst =
    "it is a later volume of a set whose first volume was not extracted";

}  // namespace

NestedScope NestedScopeSetting() {
  const std::optional<std::string> value = Setting("nested_scope");
  if (!value) return NestedScope::kOwnItems;
  const std::string lowered = AsciiLowered(std::string_view(*value));
  if (lowered == "items") return NestedScope::kOwnItems;
  if (lowered == "tree") return NestedScope::kTree;
  RaiseSettingError("nested_scope", *value,
                    "\"items\" (expand only what the call extracted, the default) or \"tree\" "
                    "(expand every archive of the output tree)");
}

NestedExtraction::NestedExtraction(NativePath output_directory, NestedScope scope)
    : output_directory_(std::move(output_directory)),
      scope_(scope),
      progress_(CallProgress::OfThisCall()),
      jobs_(root_, scope, memory_, run_files_, progress_),
      top_written_(run_files_),
      pass_written_(run_files_) {}

void NestedExtraction::ExtractWithNested(const std::string& archive_path, ArchiveFormat format) {
  std::unique_ptr<ArchiveReader> top = NewArchiveReader(format);
  File file = File::OpenForReading(archive_path);
  if (!file) {
    // No file of that name (the name of a folder, a pattern, one gone since it was looked
    // for) is ignored, as a missing archive is.
    if (IsNotFoundError(file.OpenError()) || !IdentityOf(archive_path)) return;
    RaiseFileError("Cannot open", archive_path, file.OpenError());
  }
  const std::optional<FileIdentity> top_archive = file.Identity();
  if (top_archive) memory_.Protect(*top_archive);
  top->Open(std::move(file), archive_path, archive_path);
  root_ = Directory::Open(output_directory_);
  if (!root_) {
    RaisePathError("Cannot open the output directory \"", output_directory_,
                   "\". " + SystemErrorText(root_.OpenError()));
  }
  std::optional<std::vector<FirstPassArchive>> first_pass;
  {
    std::vector<FileIdentity> protected_files;
    if (top_archive) protected_files.push_back(*top_archive);
    // The set's other volumes are read while items are written too.
    for (const std::string& volume : top->SetVolumePaths()) {
      if (const std::optional<FileIdentity> identity = IdentityOf(volume)) {
        protected_files.push_back(*identity);
      }
    }
    ItemSink sink(root_, std::move(protected_files));
    sink.set_progress(progress_);
    // A compressed tar may be read straight from its data when the first pass would expand no
    // archive beside the tar.
    ArchiveJobs::StraightTar straight_tar =
        jobs_.LeaveForStraightTar(top_written_, [this] { return !TreeHoldsArchives(); });
    top->set_straight_tar(&straight_tar);
    std::optional<EarlyArchives> early;
    std::vector<NativeString> archives;
    const ItemSink::PlacedFile record = top_written_.Recorder();
    if (std::optional<PlaceClaims> claims = EarlyClaims(*top, archives)) {
      early.emplace(jobs_, memory_, pass_written_, std::move(*claims), std::move(archives));
      sink.set_on_placed([&early, &record](const Directory& parent, const ItemParts& parts,
                                           const std::optional<FileIdentity>& identity) {
        record(parent, parts, identity);
        early->Placed(parent, parts, identity);
      });
    } else {
      sink.set_on_placed(record);
    }
    const bool opened = top->ExtractTo(sink);
    top->set_straight_tar(nullptr);
    if (!opened) failures_.push_back(kNotAnArchive);
    for (const ExtractionProblem& problem : sink.problems())
      failures_.push_back(ProblemText(problem));
    // The archives taken early: their failures come after the top archive's own.
    if (early) first_pass = early->Finish();
    for (const FileIdentity& volume : top->volume_facts().other_volume_identities) {
      memory_.Protect(volume);
    }
  }
  if (first_pass) {
    ExtractRestOfFirstPass(*first_pass);
  } else if (FindArchives(top_written_)) {
    AddFailures(ExtractPass(true));
  }
  // Only later volumes were found, and nothing written: no pass can bring their first
  // volumes any more.
  while ((waiting_later_volumes_.size() != found_archives_.size() || !pass_written_.Empty()) &&
         FindArchives(pass_written_)) {
    AddFailures(ExtractPass(true));
  }
  KeepWaitingLaterVolumes();
  if (!failures_.empty()) {
    throw Error("Archive \"" + FullPath(archive_path) +
                "\" was not fully extracted: " + JoinedProblems(failures_, kListedFailures, "; "));
  }
}

void NestedExtraction::ExtractRestOfFirstPass(std::vector<FirstPassArchive>& outcomes) {
  found_archives_.clear();
  claimed_volumes_.clear();
  std::vector<size_t> slots;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    if (!outcomes[i].left) continue;
    found_archives_.push_back(std::move(*outcomes[i].left));
    slots.push_back(i);
  }
  PassFailures left = ExtractPass(false);
  // In the pass's order, whether taken early or not.
  for (size_t k = 0; k < slots.size(); ++k) {
    std::vector<std::string>& failures = outcomes[slots[k]].failures;
    failures.insert(failures.end(), left[k].begin(), left[k].end());
  }
  for (const FirstPassArchive& outcome : outcomes) {
    failures_.insert(failures_.end(), outcome.failures.begin(), outcome.failures.end());
  }
}

void NestedExtraction::AddFailures(const PassFailures& failures) {
  for (const std::vector<std::string>& archive : failures) {
    failures_.insert(failures_.end(), archive.begin(), archive.end());
  }
}

bool NestedExtraction::FindArchives(WrittenPlaces& written) {
  std::vector<FoundArchive> waiting = std::move(waiting_later_volumes_);
  waiting_later_volumes_.clear();
  found_archives_.clear();
  claimed_volumes_.clear();
  if (scope_ == NestedScope::kTree) {
    ScanTree(written);  // finds the waiting volumes again
    written.Take();
  } else {
    for (WrittenPlaces::Place& place : written.Take()) {
      const NativeString name = place.parts.back();
      place.parts.pop_back();
      if (std::optional<FoundArchive> found =
              StillWritten(std::move(place.parts), name, place.format)) {
        // Only a file this run wrote there: not one that someone else has put there since.
        if (std::find(place.files.begin(), place.files.end(), found->status.identity) !=
            place.files.end()) {
          found_archives_.push_back(std::move(*found));
        }
      }
    }
    for (FoundArchive& later : waiting) {
      std::optional<FoundArchive> found = StillWritten(later.parts, later.name, later.format);
      if (found && found->status.identity == later.status.identity) {
        found_archives_.push_back(std::move(*found));
      }
    }
  }
  std::sort(found_archives_.begin(), found_archives_.end(),
            [](const FoundArchive& left, const FoundArchive& right) {
              return ComesBefore(PartsOf(left), PartsOf(right));
            });
  return !found_archives_.empty();
}

std::optional<FoundArchive> NestedExtraction::StillWritten(ItemParts parts,
                                                           const NativeString& name,
                                                           ArchiveFormat format) const {
  // Reached again part by part: a folder replaced since is not followed.
  Directory below;
  for (const NativeString& part : parts) {
    below = (below ? below : root_).OpenChild(part, false);
    if (!below) return std::nullopt;
  }
  FoundArchive found{std::move(parts), name, (below ? below : root_).Status(name), format};
  if (found.status.type != EntryType::kFile || !memory_.MayRead(found.status)) return std::nullopt;
  return found;
}

void NestedExtraction::ScanTree(const WrittenPlaces& written) {
  // One level a folder on the way down, each with what is left of its listing: the walk
  // needs no stack of the thread's own, however deep the tree.
  struct Level {
    Directory directory;  // not open for the root, which the run holds
    std::vector<ListedEntry> entries;
    size_t next = 0;
  };
  std::vector<Level> levels;
  // Only folders and names of archives are looked up: most of a tree is neither.
  levels.push_back({Directory(), root_.ListDirectoriesAnd(IsArchiveName)});
  ItemParts parts;
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.entries.size()) {
      levels.pop_back();
      if (!levels.empty()) parts.pop_back();
      continue;
    }
    ListedEntry entry = std::move(level.entries[level.next++]);
    const Directory& directory = level.directory ? level.directory : root_;
    // Links are never followed: one may lead out of the tree.
    if (entry.status.type == EntryType::kDirectory) {
      Directory child = directory.OpenChild(entry.name, false);
      if (!child) continue;
      std::vector<ListedEntry> entries = child.ListDirectoriesAnd(IsArchiveName);
      parts.push_back(std::move(entry.name));
      levels.push_back({std::move(child), std::move(entries)});
      continue;
    }
    if (entry.status.type != EntryType::kFile || !memory_.MayRead(entry.status)) continue;
    const std::optional<ArchiveFormat> format = ArchiveFormatOfName(entry.name);
    if (!format) continue;
    FoundArchive found{parts, std::move(entry.name), entry.status, *format};
    found.own = written.Holds(PartsOf(found), found.status.identity);
    found_archives_.push_back(std::move(found));
  }
}

bool NestedExtraction::TreeHoldsArchives() {
  if (scope_ != NestedScope::kTree) return false;
  found_archives_.clear();
  ScanTree(top_written_);
  const bool any = !found_archives_.empty();
  found_archives_.clear();
  return any;
}

std::optional<OpenedArchive> NestedExtraction::OpenFound(const FoundArchive& found,
                                                         std::vector<std::string>& failures) {
  ArchiveJobs::OpenOutcome outcome = jobs_.Open(found, claimed_volumes_);
  if (outcome.later_volume) waiting_later_volumes_.push_back(found);
  failures.insert(failures.end(), outcome.failures.begin(), outcome.failures.end());
  return std::move(outcome.opened);
}

void NestedExtraction::KeepWaitingLaterVolumes() {
  for (const FoundArchive& found : waiting_later_volumes_) {
    memory_.Keep(found.status);
    failures_.push_back("kept nested archive " + RelativeText(found) + ": " +
                        kLaterVolumeWithoutFirst);
  }
  waiting_later_volumes_.clear();
}

NestedExtraction::PassFailures NestedExtraction::ExtractPass(bool whole) {
  PassFailures failures(found_archives_.size());
  // Two or more go through the pass's scheduler whatever the threads, so that a failure ends
  // the call after the others as it does on several.
  if (found_archives_.size() < 2) {
    for (size_t i = 0; i < found_archives_.size(); ++i) {
      if (std::optional<OpenedArchive> opened = OpenFound(found_archives_[i], failures[i])) {
        failures[i] = jobs_.Extract(*opened, whole && found_archives_.size() == 1, pass_written_);
        // (An archive opened has no failures of its opening.)
      }
    }
    return failures;
  }
  // A batch at a time, so that the files held open stay few.
  for (size_t start = 0; start < found_archives_.size(); start += kNestedBatch) {
    ExtractBatch(start, std::min(found_archives_.size(), start + kNestedBatch), failures);
  }
  return failures;
}

void NestedExtraction::ExtractBatch(size_t begin, size_t end, PassFailures& failures) {
  // Opened in order first (the checks against handled contents depend on it), then extracted
  // as one at a time would be, side by side where their files cannot meet.
  std::vector<OpenedArchive> opened;
  std::vector<size_t> found_index;
  for (size_t i = begin; i < end; ++i) {
    if (std::optional<OpenedArchive> archive = OpenFound(found_archives_[i], failures[i])) {
      opened.push_back(std::move(*archive));
      found_index.push_back(i);
    }
  }
  const unsigned budget = ThreadBudget::Process().threads();
  const size_t thread_count = std::min<size_t>(opened.size(), budget);
  // The archives share the budget: each spreads its own items over its part of it only
  // (rounded up, so that every thread has work).
  const auto share =
      static_cast<unsigned>((budget + thread_count - 1) / std::max<size_t>(thread_count, 1));
  const std::optional<PlaceClaims> archives = ArchivePlaces(opened);
  std::vector<PassJob> jobs;
  for (size_t k = 0; k < opened.size(); ++k) {
    OpenedArchive& archive = opened[k];
    std::optional<std::vector<NativeString>> places;
    if (archives) places = archive.reader->ItemPlaces();
    // One that can land on a found archive of the batch is extracted alone.
    if (places && !PlaceClaims(*archives).ClaimApart(*places)) places.reset();
    if (places) archive.reader->set_thread_share(share);
    jobs.push_back({std::move(places), [this, &archive, &failure = failures[found_index[k]]] {
                      failure = jobs_.Extract(archive, false, pass_written_);
                    }});
  }
  RunPass(jobs, thread_count);
}

std::optional<PlaceClaims> NestedExtraction::ArchivePlaces(
    const std::vector<OpenedArchive>& opened) const {
  // Every found archive's own place, and the other volumes of its set, which are read too
  // and go with it: none may be met twice.
  std::vector<NativeString> archives;
  for (const OpenedArchive& archive : opened) {
    archives.push_back(PlaceKey(archive.found));
    const std::optional<std::vector<NativeString>> volumes =
        OtherVolumeNames(archive.parent(root_), archive.reader->SetVolumePaths());
    if (!volumes) return std::nullopt;
    for (const NativeString& name : *volumes) {
      archives.push_back(
          PlaceKey({archive.found.parts, name, archive.found.status, archive.found.format}));
    }
  }
  PlaceClaims claims;
  if (!claims.ClaimApart(archives)) return std::nullopt;
  return claims;
}

std::optional<PlaceClaims> NestedExtraction::EarlyClaims(ArchiveReader& top,
                                                         std::vector<NativeString>& archives) {
  if (ThreadBudget::Process().threads() < 2 || !top.SetVolumePaths().empty()) {
    return std::nullopt;
  }
  const std::optional<std::vector<NativeString>> places = top.ItemPlaces();
  if (!places) return std::nullopt;
  bool any = false;
  for (const NativeString& place : *places) {
    const NativeString name = place.substr(place.rfind(NativeChar('/')) + 1);
    if (MayBeVolumeName(name)) return std::nullopt;
    const std::optional<ArchiveFormat> format = ArchiveFormatOfName(name);
    if (!format) continue;
    archives.push_back(place);
    any = any || EarlyArchives::MayTake(*format);
  }
  if (!any || TreeHoldsArchives()) return std::nullopt;
  PlaceClaims claims;
  if (!claims.ClaimApart(*places)) return std::nullopt;
  // Places are keys of one item each (ClaimApart saw to it): the pass's order is theirs.
  std::sort(archives.begin(), archives.end());
  return claims;
}

}  // namespace dorvane
