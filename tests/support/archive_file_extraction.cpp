/*
 * Runs archive extraction for tests at two levels. One function drives a given reader straight
 * into an item sink and gathers the outcome into a report; the other takes an archive by its name
 * in a directory through the job layer, opening it and then extracting it, and returns messages.
 * Both work relative to an opened directory, and the first raises an error when an existing
 * archive cannot be opened.
 */
#include "archive_file_extraction.h"

#include <optional>
#include <set>

#include "archive/archive_job.h"
#include "archive/run_memory.h"
#include "archive/written_places.h"

#include "platform/directory.h"
#include "platform/file_error.h"

namespace dorvane::testing {

ExtractionReport ExtractArchiveFile(ArchiveReader& reader, const std::string& path,
                                    const std::string& directory) {
  ExtractionReport report;
  File file = File::OpenForReading(path);
  if (!file) {
    // The identity is looked up by path, so a file that exists but cannot be opened goes on to the
    // error below instead of passing as missing.
    if (!IdentityOf(path)) return report;  // a missing file is ignored
    RaiseFileError("Cannot open", path, file.OpenError());
  }
  std::vector<FileIdentity> protected_files;
  // Taken before the file is moved into the reader, which leaves nothing here to ask.
  if (const std::optional<FileIdentity> identity = file.Identity()) {
    protected_files.push_back(*identity);
  }
  reader.Open(std::move(file), path, path);
  // The set's other volumes are read while items are written too.
  for (const std::string& volume : reader.SetVolumePaths()) {
    if (const std::optional<FileIdentity> identity = IdentityOf(volume)) {
      protected_files.push_back(*identity);
    }
  }
  const Directory root = Directory::Open(directory);  // the sink holds on to it
  // The list is moved into the sink, so the identities of all volumes must be gathered before
  // this.
  ItemSink sink(root, std::move(protected_files));
  report.opened = reader.ExtractTo(sink);
  const VolumeFacts& facts = reader.volume_facts();
  report.other_volumes = facts.other_volumes;
  report.missing_volume = facts.missing_volume;
  report.later_volume = facts.later_volume;
  // Both are needed: the sink's own verdict does not count for an archive that never opened.
  report.complete = report.opened && sink.complete();
  report.problems = sink.problems();
  return report;
}

std::vector<std::string> ExtractFoundArchive(const std::string& directory,
                                             const std::string& name) {
  const Directory root = Directory::Open(directory);
  const NativeString native_name = NativePath(name).native();
  const std::optional<ArchiveFormat> format = ArchiveFormatOfName(native_name);
  // A directory that does not open, or a name with no archive format, gives an empty list rather
  // than a message.
  if (!root || !format) return {};
  RunMemory memory;
  WrittenFiles run_files;
  // Found in the tree: a set is read with whatever volumes stand beside it.
  ArchiveJobs jobs(root, NestedScope::kTree, memory, run_files, nullptr);
  const FoundArchive found{{}, native_name, root.Status(native_name), *format, false};
  std::set<std::string> claimed_volumes;
  ArchiveJobs::OpenOutcome outcome = jobs.Open(found, claimed_volumes);
  if (!outcome.opened) return outcome.failures;
  // Shares run_files with the jobs object above, so both work on one record for the run.
  WrittenPlaces written(run_files);
  return jobs.Extract(*outcome.opened, true, written);
}

}  // namespace dorvane::testing
