#include "archive/archive_job.h"

#include <algorithm>

#include "archive/archive_factory.h"
#include "platform/error.h"
#include "platform/text.h"

namespace dorvane {
namespace {

// A kept nested archive lists this many of its own.
constexpr size_t kListedNestedProblems = 3;

std::vector<std::string> ProblemTexts(const std::vector<ExtractionProblem>& problems) {
  std::vector<std::string> texts;
  for (const ExtractionProblem& problem : problems) texts.push_back(ProblemText(problem));
  return texts;
}

}  // namespace

std::string ProblemText(const ExtractionProblem& problem) {
  return problem.subject.empty() ? problem.reason : problem.subject + ": " + problem.reason;
}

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

ArchiveJobs::ArchiveJobs(const Directory& root, NestedScope scope, RunMemory& memory,
                         WrittenFiles& run_files, CallProgress* progress)
    : root_(root), scope_(scope), memory_(memory), run_files_(run_files), progress_(progress) {}

ArchiveJobs::OpenOutcome ArchiveJobs::Open(const FoundArchive& found,
                                           std::set<std::string>& claimed_volumes) {
  OpenOutcome outcome;
  std::vector<std::string>& failures = outcome.failures;
  OpenedArchive opened{found, Directory(), nullptr};
  // Reached again part by part: whatever changed since the scan is not followed.
  for (const NativeString& part : found.parts) {
    opened.below = (opened.below ? opened.below : root_).OpenChild(part, false);
    // Gone or replaced since the scan: the next scan sees what is there.
    if (!opened.below) return outcome;
  }
  const Directory& parent = opened.parent(root_);
  // Readers find a set's other volumes by 8-bit name, beside this one: a name the code page
  // cannot hold would lead them to other files.
  const NativePath found_native = parent.PathOf(found.name);
  const std::string found_path = found_native.MessageText();
  const bool exact = NativePath(found_path) == found_native;
  // Read with its set from the set's first volume, and deleted or kept with it.
  if (exact && claimed_volumes.count(found_path) != 0) return outcome;
  const EntryStatus now = parent.Status(found.name);
  if (now.type != EntryType::kFile || now.identity != found.status.identity ||
      !now.owned_by_caller) {
    return outcome;
  }
  if (!exact) {
    Keep(parent, found, "its name cannot be written in the code page", failures);
    return outcome;
  }
  File file = parent.OpenForReading(found.name);
  // Gone between the look and the open (another call into the directory expanded and
  // removed what stood there): as gone before the look.
  if (!file && IsNotFoundError(file.OpenError())) return outcome;
  if (!file) {
    Keep(parent, found, "cannot open the file: " + SystemErrorText(file.OpenError()), failures);
    return outcome;
  }
  if (file.Identity() != found.status.identity) return outcome;
  // Only the run's own files can come back from what it extracted: another's file at a path
  // handled before is no sign of an archive holding itself.
  if (found.own) {
    if (const std::optional<std::string> reason = memory_.Handle(RelativeKey(found), file)) {
      Keep(parent, found, *reason, failures);
      return outcome;
    }
  }
  opened.reader = NewArchiveReader(found.format);
  opened.reader->Open(std::move(file), found_path, found_path);
  const VolumeFacts& facts = opened.reader->volume_facts();
  if (facts.later_volume) {
    outcome.later_volume = true;
    return outcome;
  }
  const std::vector<std::string> volumes = opened.reader->SetVolumePaths();
  if (const std::optional<std::string> foreign = VolumeNotWritten(volumes)) {
    opened.reader.reset();
    Keep(parent, found, "its set's volume " + *foreign + " was not extracted by this call",
         failures);
    return outcome;
  }
  for (const std::string& volume : volumes) claimed_volumes.insert(volume);
  outcome.opened = std::move(opened);
  return outcome;
}

std::optional<std::string> ArchiveJobs::VolumeNotWritten(
    const std::vector<std::string>& volumes) const {
  // A set is read and deleted only with volumes this run wrote: one that stood there before
  // (or that another put there) is not the run's to read or delete.
  if (scope_ != NestedScope::kOwnItems) return std::nullopt;
  for (const std::string& volume : volumes) {
    const std::optional<FileIdentity> identity = IdentityOf(volume);
    if (identity && !run_files_.Holds(*identity)) {
      return volume.substr(volume.find_last_of("/\\") + 1);
    }
  }
  return std::nullopt;
}

std::vector<std::string> ArchiveJobs::Extract(OpenedArchive& opened, bool alone,
                                              WrittenPlaces& written) {
  std::vector<std::string> failures;
  const FoundArchive& found = opened.found;
  const Directory& parent = opened.parent(root_);
  std::vector<FileIdentity> protected_files = memory_.Protected();
  // The set's other volumes are read while items are written too.
  for (const std::string& volume : opened.reader->SetVolumePaths()) {
    if (const std::optional<FileIdentity> identity = IdentityOf(volume)) {
      protected_files.push_back(*identity);
    }
  }
  ItemSink sink(root_, std::move(protected_files), found.status.identity);
  sink.set_progress(progress_);
  sink.set_on_placed(written.Recorder());
  // Alone in its pass, a compressed tar may be read in one stream.
  StraightTar straight_tar = LeaveForStraightTar(written);
  opened.reader->set_straight_tar(alone ? &straight_tar : nullptr);
  const bool extracted = opened.reader->ExtractTo(sink);
  opened.reader->set_straight_tar(nullptr);
  const VolumeFacts facts = opened.reader->volume_facts();
  opened.reader.reset();  // the files are closed before they go (Windows removes no open file)
  if (!extracted || !sink.complete()) {
    sink.Finish(false);
    Keep(parent, found,
         extracted ? JoinedProblems(ProblemTexts(sink.problems()), kListedNestedProblems, ", ")
                   : kNotAnArchive,
         failures);
    // The set stays whole beside it, and is not read again unless it changes.
    if (const auto names = OtherVolumeNames(parent, facts.other_volumes)) {
      for (const NativeString& name : *names) memory_.Keep(parent.Status(name));
    }
    return failures;
  }
  // Deleted only while its name still holds it (one gone meanwhile is gone: another call
  // into the directory may have replaced or removed it); the items waiting for its place
  // follow.
  if (!parent.RemoveIfSame(found.name, found.status.identity)) {
    const int error = LastSystemError();
    sink.Finish(false);
    Keep(parent, found, "cannot delete it: " + SystemErrorText(error), failures);
    return failures;
  }
  sink.Finish(true);
  RemoveOtherVolumes(opened, facts, failures);
  return failures;
}

void ArchiveJobs::RemoveOtherVolumes(const OpenedArchive& opened, const VolumeFacts& facts,
                                     std::vector<std::string>& failures) {
  const Directory& parent = opened.parent(root_);
  const std::optional<std::vector<NativeString>> names =
      OtherVolumeNames(parent, facts.other_volumes);
  if (!names) return;  // the readers read volumes beside the first only
  for (size_t i = 0; i < names->size() && i < facts.other_volume_identities.size(); ++i) {
    const NativeString& name = (*names)[i];
    // Only while its name still holds the volume that was read.
    if (!parent.RemoveIfSame(name, facts.other_volume_identities[i])) {
      const int error = LastSystemError();
      FoundArchive volume{opened.found.parts, name, parent.Status(name), opened.found.format};
      Keep(parent, volume,
           "cannot delete this volume of an extracted set: " + SystemErrorText(error), failures);
    }
  }
}

std::optional<std::vector<NativeString>> OtherVolumeNames(
    const Directory& parent, const std::vector<std::string>& volume_paths) {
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

ArchiveJobs::StraightTar ArchiveJobs::LeaveForStraightTar(WrittenPlaces& written,
                                                          std::function<bool()> alone) {
  return StraightTar(root_, memory_, run_files_, written, std::move(alone));
}

ArchiveJobs::StraightTar::StraightTar(const Directory& root, RunMemory& memory,
                                      WrittenFiles& run_files, WrittenPlaces& written,
                                      std::function<bool()> alone)
    : root_(root),
      memory_(memory),
      written_(written),
      alone_(std::move(alone)),
      straight_(run_files) {}

bool ArchiveJobs::StraightTar::Allows(const NativeString& name) {
  // Written out, the tar would replace nothing and be expanded in the next pass as a path
  // handled for the first time.
  return root_ && root_.Status(name).type == EntryType::kMissing && !memory_.WasHandled(name) &&
         (!alone_ || alone_());
}

void ArchiveJobs::StraightTar::Whole(const NativeString& name) {
  memory_.MarkHandled(name);
  written_.Absorb(straight_);
}

void ArchiveJobs::Keep(const Directory& parent, const FoundArchive& found,
                       const std::string& reason, std::vector<std::string>& failures) {
  memory_.Keep(parent.Status(found.name));
  failures.push_back("kept nested archive " + RelativeText(found) + ": " + reason);
}

std::string RelativeText(const FoundArchive& found) {
  NativePath path;
  for (const NativeString& part : found.parts) path = JoinPath(path, NativePath::FromNative(part));
  return JoinPath(path, NativePath::FromNative(found.name)).MessageText();
}

NativeString RelativeKey(const FoundArchive& found) {
  return JoinedParts(PartsOf(found));
}

NativeString PlaceKey(const FoundArchive& found) {
  return ItemPlaceKey(PartsOf(found));
}

ItemParts PartsOf(const FoundArchive& found) {
  ItemParts parts = found.parts;
  parts.push_back(found.name);
  return parts;
}

}  // namespace dorvane
