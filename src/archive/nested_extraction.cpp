#include "archive/nested_extraction.h"

#include <cstring>

#include "archive/archive_factory.h"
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

constexpr const char* kNotAnArchive = "cannot open the file as an archive";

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

NestedExtraction::NestedExtraction(std::string output_directory)
    : output_directory_(std::move(output_directory)) {}

void NestedExtraction::ExtractWithNested(const std::string& archive_path) {
  const Guid id = GetArchiveClassId(UpperAnsi(ExtensionOf(archive_path)));
  if (id == NoFormatMarker()) return;
  std::unique_ptr<ArchiveReader> top = NewArchiveReader(id);
  if (!IdentityOf(archive_path)) return;  // a missing file is ignored
  File file = File::OpenForReading(archive_path);
  if (!file) RaiseFileError("Cannot open", archive_path, file.OpenError());
  top_archive_ = file.Identity();
  top->Open(std::move(file), archive_path);
  // Not open when the directory could not be made: the first item's creation says so.
  root_ = Directory::Open(output_directory_);
  {
    std::vector<FileIdentity> protected_files;
    if (top_archive_) protected_files.push_back(*top_archive_);
    ItemSink sink(root_, std::move(protected_files));
    if (!top->ExtractTo(sink)) failures_.push_back(kNotAnArchive);
    for (const ExtractionProblem& problem : sink.problems())
      failures_.push_back(ProblemText(problem));
  }
  if (root_) {
    while (ScanForArchives()) {
      for (const FoundArchive& found : found_archives_) ExtractNestedArchive(found);
    }
  }
  if (!failures_.empty()) {
    throw Error("Archive \"" + FullPath(archive_path) +
                "\" was not fully extracted: " + JoinedProblems(failures_, kListedFailures, "; "));
  }
}

bool NestedExtraction::ScanForArchives() {
  found_archives_.clear();
  std::vector<std::string> parts;
  Scan(root_, parts);
  return !found_archives_.empty();
}

void NestedExtraction::Scan(const Directory& directory, std::vector<std::string>& parts) {
  for (const ListedEntry& entry : directory.List()) {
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
    if (!IsArchiveExt(UpperAnsi(ExtensionOf(entry.name)))) continue;
    // Another user's file is theirs: neither read nor deleted.
    if (!entry.status.owned_by_caller) continue;
    if (top_archive_ && entry.status.identity == *top_archive_) continue;
    if (kept_.count(RememberedOf(entry.status)) != 0) continue;
    found_archives_.push_back({parts, entry.name, entry.status});
  }
}

void NestedExtraction::ExtractNestedArchive(const FoundArchive& found) {
  // Reached again part by part: whatever changed since the scan is not followed.
  Directory below;
  for (const std::string& part : found.parts) {
    below = (below ? below : root_).OpenChild(part, false);
    if (!below) return;  // gone or replaced since the scan: the next scan sees what is there
  }
  const Directory& parent = found.parts.empty() ? root_ : below;
  const EntryStatus now = parent.Status(found.name);
  if (now.type != EntryType::kFile || now.identity != found.status.identity ||
      !now.owned_by_caller) {
    return;
  }
  File file = parent.OpenForReading(found.name);
  if (!file) {
    Keep(parent, found, "cannot open the file: " + SystemErrorText(file.OpenError()));
    return;
  }
  if (file.Identity() != found.status.identity) return;
  const std::string relative = RelativeText(found);
  if (!handled_paths_.insert(relative).second) {
    const std::optional<Fingerprint> fingerprint = FingerprintOf(file);
    if (!fingerprint || !file.Seek(0, 0)) {
      Keep(parent, found, "cannot read the file: " + SystemErrorText(LastSystemError()));
      return;
    }
    if (!handled_contents_[relative].insert(*fingerprint).second) {
      Keep(parent, found, "it holds itself");
      return;
    }
  }

  const Guid id = GetArchiveClassId(UpperAnsi(ExtensionOf(found.name)));
  std::unique_ptr<ArchiveReader> reader = NewArchiveReader(id);
  reader->Open(std::move(file), parent.PathOf(found.name));
  std::vector<FileIdentity> protected_files;
  if (top_archive_) protected_files.push_back(*top_archive_);
  ItemSink sink(root_, std::move(protected_files), found.status.identity);
  const bool opened = reader->ExtractTo(sink);
  reader.reset();  // the file is closed before it goes (Windows removes no open file)
  if (!opened || !sink.complete()) {
    sink.Finish(false);
    Keep(parent, found,
         opened ? JoinedProblems(ProblemTexts(sink.problems()), kListedNestedProblems, ", ")
                : kNotAnArchive);
    return;
  }
  // Deleted only while its name still holds it; the items waiting for its place follow.
  if (parent.Status(found.name).identity == found.status.identity && !parent.Remove(found.name)) {
    const int error = LastSystemError();
    sink.Finish(false);
    Keep(parent, found, "cannot delete it: " + SystemErrorText(error));
    return;
  }
  sink.Finish(true);
}

void NestedExtraction::Keep(const Directory& parent, const FoundArchive& found,
                            const std::string& reason) {
  kept_.insert(RememberedOf(parent.Status(found.name)));
  failures_.push_back("kept nested archive " + RelativeText(found) + ": " + reason);
}

std::string NestedExtraction::RelativeText(const FoundArchive& found) const {
  std::string text;
  for (const std::string& part : found.parts) text = JoinPath(text, part);
  return JoinPath(text, found.name);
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
