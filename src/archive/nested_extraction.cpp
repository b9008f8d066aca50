#include "archive/nested_extraction.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

#include "archive/archive_factory.h"
#include "archive/early_archives.h"
#include "archive/format_table.h"
#include "platform/error.h"
#include "platform/file_error.h"
#include "platform/text.h"

namespace dorvane {
namespace {

// The outcome error lists this many failures, then counts the rest.
constexpr size_t kListedFailures = 10;
// A kept nested archive lists this many of its own.
constexpr size_t kListedNestedProblems = 3;

// Nested archives of one pass are extracted on up to this many threads.
constexpr size_t kMaxNestedThreads = 8;
// and opened this many at a time.
constexpr size_t kNestedBatch = 64;

constexpr const char* kNotAnArchive = "cannot open the file as an archive";
constexpr const char* kLaterVolumeWithoutFirst =
    "it is a later volume of a set whose first volume was not extracted";

std::string ProblemText(const ExtractionProblem& problem) {
  return problem.subject.empty() ? problem.reason : problem.subject + ": " + problem.reason;
}

/// The problems joined by separator, the first limit of them, then "and N more".
std::string JoinedProblems(const std::vector<std::string>& texts, size_t limit,
                           const char* separator) {
  std::string joined;
  for (size_t i = 0; i < texts.size() && i < limit; ++i) {
    if (i > 0) joined += separator;
    joined += texts[i];
  }
  if (texts.size() > limit) joined += " and " + std::to_string(texts.size() - limit) + " more";
  return joined;
}

std::vector<std::string> ProblemTexts(const std::vector<ExtractionProblem>& problems) {
  std::vector<std::string> texts;
  for (const ExtractionProblem& problem : problems) texts.push_back(ProblemText(problem));
  return texts;
}

}  // namespace

NestedExtraction::NestedExtraction(NativePath output_directory)
    : output_directory_(std::move(output_directory)), progress_(CallProgress::OfThisCall()) {}

void NestedExtraction::ExtractWithNested(const std::string& archive_path) {
  const Guid id = GetArchiveClassId(UpperAnsi(ExtensionOf(archive_path)));
  if (id == NoFormatMarker()) return;
  std::unique_ptr<ArchiveReader> top = NewArchiveReader(id);
  if (!IdentityOf(archive_path)) return;  // a missing file is ignored
  File file = File::OpenForReading(archive_path);
  if (!file) RaiseFileError("Cannot open", archive_path, file.OpenError());
  top_archive_ = file.Identity();
  top->Open(std::move(file), archive_path, archive_path);
  std::vector<FoundArchive> left_for_first_pass;
  // Not open when the directory could not be made: the first item's creation says so.
  root_ = Directory::Open(output_directory_);
  {
    std::vector<FileIdentity> protected_files;
    if (top_archive_) protected_files.push_back(*top_archive_);
    // The set's other volumes are read while items are written too.
    for (const std::string& volume : top->SetVolumePaths()) {
      if (const std::optional<FileIdentity> identity = IdentityOf(volume)) {
        protected_files.push_back(*identity);
      }
    }
    // A compressed tar is read straight from its data when the tree holds no archive that
    // the first pass would expand beside the tar.
    bool extracted = false;
    std::string unchecked;  // the items written straight from data that failed its check
    if (const std::optional<NativeString> place = StraightTarPlace(*top, archive_path);
        place && !ScanForArchives()) {
      ItemSink sink(root_, protected_files);
      sink.set_progress(progress_);
      extracted = ExtractTarStraight(*top, archive_path, *place, sink);
      if (!extracted) {
        sink.Finish(false);
        unchecked = sink.UncheckedItemsFault();
      }
    }
    if (!extracted) {
      ItemSink sink(root_, std::move(protected_files));
      sink.set_progress(progress_);
      std::optional<EarlyArchives> early;
      if (std::optional<PlaceClaims> claims = EarlyClaims(*top)) {
        early.emplace(*this, std::move(*claims));
        sink.set_on_placed([&early](const Directory& parent, const ItemParts& parts) {
          early->Placed(parent, parts);
        });
      }
      const bool opened = top->ExtractTo(sink);
      // Named when the tar did not come out this way either: nothing wrote them again.
      if (!unchecked.empty() && (!opened || !sink.complete())) {
        sink.RecordArchiveFault(std::move(unchecked));
      }
      std::vector<std::string> early_failures;
      if (early) {
        early->Finish(early_failures, left_for_first_pass);
        // The archives taken early that were kept: listed after the top archive's own.
        early_failures.insert(early_failures.begin(), failures_.begin(), failures_.end());
        failures_.clear();
      }
      if (!opened) failures_.push_back(kNotAnArchive);
      for (const ExtractionProblem& problem : sink.problems())
        failures_.push_back(ProblemText(problem));
      failures_.insert(failures_.end(), early_failures.begin(), early_failures.end());
    }
    top_volumes_ = top->volume_facts().other_volume_identities;
  }
  if (root_) {
    // The rest of the first pass: the archives found among the top archive's items that were
    // not taken early.
    if (!left_for_first_pass.empty()) {
      found_archives_ = std::move(left_for_first_pass);
      claimed_volumes_.clear();
      waiting_later_volumes_.clear();
      ExtractPass(false);
    }
    while (ScanForArchives()) {
      ExtractPass();
      // Only later volumes were found: no pass can bring their first volumes any more.
      if (waiting_later_volumes_.size() == found_archives_.size()) break;
    }
    KeepWaitingLaterVolumes();
  }
  if (!failures_.empty()) {
    throw Error("Archive \"" + FullPath(archive_path) +
                "\" was not fully extracted: " + JoinedProblems(failures_, kListedFailures, "; "));
  }
}

bool NestedExtraction::ScanForArchives() {
  found_archives_.clear();
  claimed_volumes_.clear();
  waiting_later_volumes_.clear();
  ItemParts parts;
  Scan(root_, parts);
  return !found_archives_.empty();
}

bool NestedExtraction::IsArchiveName(const NativeString& name) {
  return IsArchiveExt(UpperAnsi(AsciiExtensionOf(NativePath::FromNative(name))));
}

void NestedExtraction::Scan(const Directory& directory, ItemParts& parts) {
  // Only folders and names of archives are looked up: most of a tree is neither.
  for (const ListedEntry& entry : directory.ListDirectoriesAnd(IsArchiveName)) {
    // Links are never followed: one may lead out of the tree.
    if (entry.status.type == EntryType::kDirectory) {
      const Directory child = directory.OpenChild(entry.name, false);
      if (!child) continue;
      parts.push_back(entry.name);
      Scan(child, parts);
      parts.pop_back();
      continue;
    }
    if (entry.status.type != EntryType::kFile) continue;
    // Another user's file is theirs: neither read nor deleted.
    if (!entry.status.owned_by_caller) continue;
    if (top_archive_ && entry.status.identity == *top_archive_) continue;
    if (std::find(top_volumes_.begin(), top_volumes_.end(), entry.status.identity) !=
        top_volumes_.end()) {
      continue;
    }
    if (kept_.count(RememberedOf(entry.status)) != 0) continue;
    found_archives_.push_back({parts, entry.name, entry.status});
  }
}

void NestedExtraction::ExtractNestedArchive(const FoundArchive& found, bool alone) {
  std::optional<OpenedArchive> opened = OpenFound(found);
  if (opened) ExtractOpened(*opened, failures_, alone);
}

std::optional<NestedExtraction::OpenedArchive> NestedExtraction::OpenFound(
    const FoundArchive& found) {
  OpenedArchive opened{found, Directory(), nullptr};
  // Reached again part by part: whatever changed since the scan is not followed.
  for (const NativeString& part : found.parts) {
    opened.below = (opened.below ? opened.below : root_).OpenChild(part, false);
    // Gone or replaced since the scan: the next scan sees what is there.
    if (!opened.below) return std::nullopt;
  }
  const Directory& parent = opened.parent(root_);
  // Readers find a set's other volumes by 8-bit name, beside this one: a name the code page
  // cannot hold would lead them to other files.
  const NativePath found_native = parent.PathOf(found.name);
  const std::string found_path = found_native.MessageText();
  const bool exact = NativePath(found_path) == found_native;
  // Read with its set from the set's first volume, and deleted or kept with it.
  if (exact && claimed_volumes_.count(found_path) != 0) return std::nullopt;
  const EntryStatus now = parent.Status(found.name);
  if (now.type != EntryType::kFile || now.identity != found.status.identity ||
      !now.owned_by_caller) {
    return std::nullopt;
  }
  if (!exact) {
    Keep(parent, found, "its name cannot be written in the code page", failures_);
    return std::nullopt;
  }
  File file = parent.OpenForReading(found.name);
  if (!file) {
    Keep(parent, found, "cannot open the file: " + SystemErrorText(file.OpenError()), failures_);
    return std::nullopt;
  }
  if (file.Identity() != found.status.identity) return std::nullopt;
  const NativeString relative = RelativeKey(found);
  if (!handled_paths_.insert(relative).second) {
    const std::optional<Fingerprint> fingerprint = FingerprintOf(file);
    if (!fingerprint || !file.Seek(0, 0)) {
      Keep(parent, found, "cannot read the file: " + SystemErrorText(LastSystemError()), failures_);
      return std::nullopt;
    }
    if (!handled_contents_[relative].insert(*fingerprint).second) {
      Keep(parent, found, "it holds itself", failures_);
      return std::nullopt;
    }
  }
  const Guid id =
      GetArchiveClassId(UpperAnsi(AsciiExtensionOf(NativePath::FromNative(found.name))));
  opened.reader = NewArchiveReader(id);
  opened.reader->Open(std::move(file), found_path, found_path);
  const VolumeFacts& facts = opened.reader->volume_facts();
  if (facts.later_volume) {
    waiting_later_volumes_.push_back(found);
    return std::nullopt;
  }
  for (const std::string& volume : opened.reader->SetVolumePaths()) claimed_volumes_.insert(volume);
  return opened;
}

void NestedExtraction::ExtractOpened(OpenedArchive& opened, std::vector<std::string>& failures,
                                     bool alone) {
  const FoundArchive& found = opened.found;
  const Directory& parent = opened.parent(root_);
  std::vector<FileIdentity> protected_files;
  if (top_archive_) protected_files.push_back(*top_archive_);
  protected_files.insert(protected_files.end(), top_volumes_.begin(), top_volumes_.end());
  // The set's other volumes are read while items are written too.
  for (const std::string& volume : opened.reader->SetVolumePaths()) {
    if (const std::optional<FileIdentity> identity = IdentityOf(volume)) {
      protected_files.push_back(*identity);
    }
  }
  std::unique_ptr<ItemSink> straight;
  std::string unchecked;  // the items written straight from data that failed its check
  if (alone) {
    if (const std::optional<NativeString> place =
            StraightTarPlace(*opened.reader, NativePath::FromNative(found.name))) {
      straight = std::make_unique<ItemSink>(root_, protected_files, found.status.identity);
      straight->set_progress(progress_);
      if (!ExtractTarStraight(*opened.reader, NativePath::FromNative(found.name), *place,
                              *straight)) {
        straight->Finish(false);
        unchecked = straight->UncheckedItemsFault();
        straight.reset();
      }
    }
  }
  std::unique_ptr<ItemSink> usual;
  if (!straight) {
    usual = std::make_unique<ItemSink>(root_, std::move(protected_files), found.status.identity);
    usual->set_progress(progress_);
  }
  ItemSink& sink = straight ? *straight : *usual;
  const bool extracted = straight || opened.reader->ExtractTo(sink);
  // Named when the tar did not come out this way either: nothing wrote them again.
  if (!unchecked.empty() && extracted && !sink.complete()) {
    sink.RecordArchiveFault(std::move(unchecked));
  }
  const VolumeFacts facts = opened.reader->volume_facts();
  opened.reader.reset();  // the files are closed before they go (Windows removes no open file)
  if (!extracted || !sink.complete()) {
    sink.Finish(false);
    Keep(parent, found,
         extracted ? JoinedProblems(ProblemTexts(sink.problems()), kListedNestedProblems, ", ")
                   : kNotAnArchive,
         failures);
    // The set stays whole beside it, and is not read again unless it changes.
    if (const auto names = OtherVolumeNames(parent, found, facts.other_volumes)) {
      std::lock_guard<std::mutex> lock(kept_mutex_);
      for (const NativeString& name : *names) kept_.insert(RememberedOf(parent.Status(name)));
    }
    return;
  }
  // Deleted only while its name still holds it; the items waiting for its place follow.
  if (parent.Status(found.name).identity == found.status.identity && !parent.Remove(found.name)) {
    const int error = LastSystemError();
    sink.Finish(false);
    Keep(parent, found, "cannot delete it: " + SystemErrorText(error), failures);
    return;
  }
  sink.Finish(true);
  RemoveOtherVolumes(opened, facts, failures);
}

void NestedExtraction::RemoveOtherVolumes(const OpenedArchive& opened, const VolumeFacts& facts,
                                          std::vector<std::string>& failures) {
  const Directory& parent = opened.parent(root_);
  const std::optional<std::vector<NativeString>> names =
      OtherVolumeNames(parent, opened.found, facts.other_volumes);
  if (!names) return;  // the readers read volumes beside the first only
  for (size_t i = 0; i < names->size() && i < facts.other_volume_identities.size(); ++i) {
    const NativeString& name = (*names)[i];
    // Only while its name still holds the volume that was read.
    const EntryStatus status = parent.Status(name);
    if (status.type != EntryType::kFile || status.identity != facts.other_volume_identities[i]) {
      continue;
    }
    if (!parent.Remove(name)) {
      const int error = LastSystemError();
      FoundArchive volume{opened.found.parts, name, status};
      Keep(parent, volume,
           "cannot delete this volume of an extracted set: " + SystemErrorText(error), failures);
    }
  }
}

std::optional<std::vector<NativeString>> NestedExtraction::OtherVolumeNames(
    const Directory& parent, const FoundArchive&, const std::vector<std::string>& volume_paths) {
  // Volume paths are 8-bit text; the parent's path with its separator leads each.
  const std::string prefix = parent.PathOf(NativeString()).MessageText();
  std::vector<NativeString> names;
  for (const std::string& path : volume_paths) {
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) {
      return std::nullopt;
    }
    std::string name = path.substr(prefix.size());
    if (std::any_of(name.begin(), name.end(), IsPathSeparator) ||
        name.find('/') != std::string::npos) {
      return std::nullopt;
    }
    names.push_back(NativePath(name).native());
  }
  return names;
}

void NestedExtraction::KeepWaitingLaterVolumes() {
  for (const FoundArchive& found : waiting_later_volumes_) {
    {
      std::lock_guard<std::mutex> lock(kept_mutex_);
      kept_.insert(RememberedOf(found.status));
    }
    failures_.push_back("kept nested archive " + RelativeText(found) + ": " +
                        kLaterVolumeWithoutFirst);
  }
  waiting_later_volumes_.clear();
}

std::optional<NativeString> NestedExtraction::StraightTarPlace(ArchiveReader& reader,
                                                               const NativePath& archive_name) {
  const std::optional<ArchiveFormat> format =
      ArchiveFormatOf(UpperAnsi(AsciiExtensionOf(archive_name)));
  if (!root_ || !format || !StreamsCompressedTar(*format) || reader.ArchiveFile() == nullptr) {
    return std::nullopt;
  }
  const std::optional<std::u16string> name = reader.CompressedTarName();
  const std::optional<ItemParts> parts = name ? SafeItemPath(*name) : std::nullopt;
  // Written out, the tar would stand in the output directory itself, replace nothing, and be
  // expanded in the next pass as a path handled for the first time.
  if (!parts || parts->size() != 1 || root_.Status(parts->front()).type != EntryType::kMissing ||
      handled_paths_.count(parts->front()) != 0) {
    return std::nullopt;
  }
  return parts->front();
}

bool NestedExtraction::ExtractTarStraight(ArchiveReader& reader, const NativePath& archive_name,
                                          const NativeString& place, ItemSink& sink) {
  const std::optional<ArchiveFormat> format =
      ArchiveFormatOf(UpperAnsi(AsciiExtensionOf(archive_name)));
  bool whole = false;
  try {
    whole = ExtractCompressedTar(*reader.ArchiveFile(), *format, sink) && sink.complete();
  } catch (const Error&) {
    // Extracted as usual, the tar meets the same failure in the next pass and raises it there.
    whole = false;
  }
  if (whole) handled_paths_.insert(place);
  return whole;
}

void NestedExtraction::ExtractPass(bool whole) {
  if (found_archives_.size() < 2 || std::thread::hardware_concurrency() < 2) {
    for (const FoundArchive& found : found_archives_) {
      ExtractNestedArchive(found, whole && found_archives_.size() == 1);
    }
    return;
  }
  // A batch at a time, so that the files held open stay few.
  for (size_t start = 0; start < found_archives_.size(); start += kNestedBatch) {
    ExtractBatch(start, std::min(found_archives_.size(), start + kNestedBatch));
  }
}

void NestedExtraction::ExtractBatch(size_t begin, size_t end) {
  // Opened in order first (the checks against handled contents depend on it), then, when no
  // two of them can meet, extracted all at once.
  std::vector<OpenedArchive> opened;
  for (size_t i = begin; i < end; ++i) {
    if (std::optional<OpenedArchive> archive = OpenFound(found_archives_[i])) {
      opened.push_back(std::move(*archive));
    }
  }
  if (opened.size() < 2 || !PlacesApart(opened)) {
    for (OpenedArchive& archive : opened) ExtractOpened(archive, failures_, false);
    return;
  }
  struct Task {
    OpenedArchive* archive;
    std::vector<std::string> failures;
    std::exception_ptr error;
  };
  std::vector<Task> tasks;
  for (OpenedArchive& archive : opened) tasks.push_back({&archive, {}, nullptr});
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < tasks.size();) {
      try {
        ExtractOpened(*tasks[i].archive, tasks[i].failures, false);
      } catch (...) {
        tasks[i].error = std::current_exception();
      }
    }
  };
  const size_t thread_count =
      std::min<size_t>({tasks.size(), std::thread::hardware_concurrency(), kMaxNestedThreads});
  // The archives share the cores: each spreads its own items over its part of them only
  // (rounded up, so that every core has work).
  const auto share = static_cast<unsigned>(
      (std::thread::hardware_concurrency() + thread_count - 1) / thread_count);
  for (OpenedArchive& archive : opened) archive.reader->set_thread_share(share);
  std::vector<std::thread> threads;
  for (size_t i = 1; i < thread_count; ++i) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads: the others take more
    }
  }
  work();
  for (std::thread& thread : threads) thread.join();
  for (Task& task : tasks) {
    failures_.insert(failures_.end(), task.failures.begin(), task.failures.end());
  }
  // The first failure in the found order ends the call, as it would one archive at a time.
  for (const Task& task : tasks) {
    if (task.error) std::rethrow_exception(task.error);
  }
}

bool NestedExtraction::PlacesApart(const std::vector<OpenedArchive>& opened) const {
  // Every found archive's own place, and the other volumes of its set, which are read too
  // and go with it: none may be met twice.
  std::vector<NativeString> archives;
  for (const OpenedArchive& archive : opened) {
    archives.push_back(PlaceKey(archive.found));
    const std::optional<std::vector<NativeString>> volumes =
        OtherVolumeNames(archive.parent(root_), archive.found, archive.reader->SetVolumePaths());
    if (!volumes) return false;
    for (const NativeString& name : *volumes) {
      archives.push_back(PlaceKey({archive.found.parts, name, archive.found.status}));
    }
  }
  PlaceClaims claims;
  if (!claims.ClaimApart(archives)) return false;
  // Nor may any file they make, nor stand where another needs a directory.
  for (const OpenedArchive& archive : opened) {
    const std::optional<std::vector<NativeString>> items = archive.reader->ItemPlaces();
    if (!items || !claims.ClaimApart(*items)) return false;
  }
  return true;
}

std::optional<PlaceClaims> NestedExtraction::EarlyClaims(ArchiveReader& top) {
  if (!root_ || std::thread::hardware_concurrency() < 2 || !top.SetVolumePaths().empty()) {
    return std::nullopt;
  }
  const std::optional<std::vector<NativeString>> places = top.ItemPlaces();
  if (!places) return std::nullopt;
  bool any = false;
  for (const NativeString& place : *places) {
    const NativeString name = place.substr(place.rfind(NativeChar('/')) + 1);
    if (EarlyArchives::MayBeVolume(name)) return std::nullopt;
    any = any || EarlyArchives::MayTake(name);
  }
  if (!any || ScanForArchives()) return std::nullopt;
  PlaceClaims claims;
  if (!claims.ClaimApart(*places)) return std::nullopt;
  return claims;
}

void NestedExtraction::Keep(const Directory& parent, const FoundArchive& found,
                            const std::string& reason, std::vector<std::string>& failures) {
  {
    std::lock_guard<std::mutex> lock(kept_mutex_);
    kept_.insert(RememberedOf(parent.Status(found.name)));
  }
  failures.push_back("kept nested archive " + RelativeText(found) + ": " + reason);
}

std::string NestedExtraction::RelativeText(const FoundArchive& found) const {
  NativePath path;
  for (const NativeString& part : found.parts) path = JoinPath(path, NativePath::FromNative(part));
  return JoinPath(path, NativePath::FromNative(found.name)).MessageText();
}

NativeString NestedExtraction::RelativeKey(const FoundArchive& found) {
  NativeString key;
  for (const NativeString& part : found.parts) key += part + NativeChar('/');
  return key + found.name;
}

NativeString NestedExtraction::PlaceKey(const FoundArchive& found) {
  ItemParts parts = found.parts;
  parts.push_back(found.name);
  return ItemPlaceKey(parts);
}

NestedExtraction::Remembered NestedExtraction::RememberedOf(const EntryStatus& status) {
  return {status.identity.volume, status.identity.index, status.size, status.modified};
}

std::optional<NestedExtraction::Fingerprint> NestedExtraction::FingerprintOf(File& file) {
  uint64_t size = 0;
  uint64_t hash = 0xcbf29ce484222325;
  // Eight bytes a step: a found archive can be large.
  alignas(uint64_t) unsigned char buffer[65536];
  for (;;) {
    const int64_t got = file.Read(buffer, sizeof buffer);
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    const auto count = static_cast<size_t>(got);
    size += count;
    size_t i = 0;
    for (; i + sizeof(uint64_t) <= count; i += sizeof(uint64_t)) {
      uint64_t word;
      std::memcpy(&word, buffer + i, sizeof word);
      hash = (hash ^ word) * 0x100000001b3;
      hash ^= hash >> 29;
    }
    for (; i < count; ++i) hash = (hash ^ buffer[i]) * 0x100000001b3;
  }
  return Fingerprint{size, hash};
}

}  // namespace dorvane
