/*
 * Links opening an archive to extracting it through the stored file identity, which is set only
 * once a file has been opened; after a missing file, extraction returns an empty report and leaves
 * the directory alone.
 */
#include "archive/archive_reader.h"

#include "platform/directory.h"
#include "platform/file_error.h"

namespace dorvane {

void ArchiveReader::OpenArchiveFile(const std::string& path) {
  if (!IdentityOf(path)) return;  // a missing file is ignored
  File file = File::OpenForReading(path);
  if (!file) RaiseFileError("Cannot open", path, file.OpenError());
  // Read before the move below gives the file away.
  own_identity_ = file.Identity();
  Open(std::move(file), path);
}

ExtractionReport ArchiveReader::ExtractToDirectory(const std::string& directory) {
  ExtractionReport report;
  if (!own_identity_) return report;
  const Directory root = Directory::Open(directory);
  ItemSink sink(root, {*own_identity_});
  report.opened = ExtractTo(sink);
  report.complete = report.opened && sink.complete();
  report.problems = sink.problems();
  return report;
}

}  // namespace dorvane
