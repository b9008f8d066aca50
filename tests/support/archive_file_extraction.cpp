#include "archive_file_extraction.h"

#include <optional>

#include "platform/directory.h"
#include "platform/file_error.h"

namespace dorvane::testing {

ExtractionReport ExtractArchiveFile(ArchiveReader& reader, const std::string& path,
                                    const std::string& directory) {
  ExtractionReport report;
  File file = File::OpenForReading(path);
  if (!file) {
    if (!IdentityOf(path)) return report;  // a missing file is ignored
    RaiseFileError("Cannot open", path, file.OpenError());
  }
  std::vector<FileIdentity> protected_files;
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
  ItemSink sink(root, std::move(protected_files));
  report.opened = reader.ExtractTo(sink);
  const VolumeFacts& facts = reader.volume_facts();
  report.other_volumes = facts.other_volumes;
  report.missing_volume = facts.missing_volume;
  report.later_volume = facts.later_volume;
  report.complete = report.opened && sink.complete();
  report.problems = sink.problems();
  return report;
}

}  // namespace dorvane::testing
