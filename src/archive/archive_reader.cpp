#include "archive/archive_reader.h"

#include "platform/directory.h"
#include "platform/file_error.h"

namespace dorvane {

void ArchiveReader::OpenArchiveFile(const std::string& path) {
  OpenArchiveFile(path, path);
}

void ArchiveReader::OpenArchiveFile(const std::string& path, const std::string& set_path) {
  if (!IdentityOf(path)) return;  // a missing file is ignored
  File file = File::OpenForReading(path);
  if (!file) RaiseFileError("Cannot open", path, file.OpenError());
  own_identity_ = file.Identity();
  Open(std::move(file), path, set_path);
}

ExtractionReport ArchiveReader::ExtractToDirectory(const std::string& directory) {
  ExtractionReport report;
  if (!own_identity_) return report;
  const Directory root = Directory::Open(directory);
  std::vector<FileIdentity> protected_files{*own_identity_};
  // The set's other volumes are read while items are written too.
  for (const std::string& volume : SetVolumePaths()) {
    if (const std::optional<FileIdentity> identity = IdentityOf(volume)) {
      protected_files.push_back(*identity);
    }
  }
  ItemSink sink(root, std::move(protected_files));
  report.opened = ExtractTo(sink);
  report.other_volumes = volume_facts_.other_volumes;
  report.missing_volume = volume_facts_.missing_volume;
  report.later_volume = volume_facts_.later_volume;
  report.complete = report.opened && sink.complete();
  report.problems = sink.problems();
  return report;
}

}  // namespace dorvane
