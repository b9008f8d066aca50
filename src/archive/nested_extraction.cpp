#include "archive/nested_extraction.h"

#include "archive/archive_factory.h"
#include "archive/format_table.h"
#include "platform/text.h"

namespace dorvane {
namespace {

bool EndsWithSeparator(const std::string& dir) {
  return !dir.empty() && (IsPathSeparator(dir.back()) || dir.back() == '\\');
}

}  // namespace

NestedExtraction::NestedExtraction(std::string output_directory)
    : output_directory_(std::move(output_directory)) {}

void NestedExtraction::ExtractWithNested(const std::string& archive_path) {
  const Guid id = GetArchiveClassId(UpperAnsi(ExtensionOf(archive_path)));
  if (id == NoFormatMarker()) return;
  std::unique_ptr<ArchiveReader> top = NewArchiveReader(id);
  top->OpenArchiveFile(archive_path);
  top_archive_ = IdentityOf(archive_path);
  top->ExtractToDirectory(output_directory_);
  while (ScanForArchives(output_directory_)) {
    for (const std::string& path : found_archives_) {
      handled_.insert(path);
      // A file the engine could not open or fully extract is kept: its content may matter.
      if (ExtractNestedArchive(path)) RemoveFile(path);
    }
    found_archives_.clear();
  }
}

bool NestedExtraction::ScanForArchives(const std::string& dir) {
  std::string prefix = dir;
  if (!prefix.empty() && !EndsWithSeparator(prefix)) prefix += PathSeparator();
  for (const DirectoryEntry& entry : ListDirectory(prefix)) {
    const std::string path = prefix + entry.name;
    if (entry.is_link) continue;  // never followed: a link may lead out of the tree
    if (entry.is_directory) {
      ScanForArchives(path);
      continue;
    }
    if (!entry.is_regular || !IsArchiveExt(UpperAnsi(ExtensionOf(entry.name)))) continue;
    if (handled_.count(path) != 0) continue;
    if (top_archive_ && IdentityOf(path) == top_archive_) continue;
    found_archives_.push_back(path);
  }
  return !found_archives_.empty();
}

bool NestedExtraction::ExtractNestedArchive(const std::string& path) {
  const Guid id = GetArchiveClassId(UpperAnsi(ExtensionOf(path)));
  if (id == NoFormatMarker()) return false;
  std::unique_ptr<ArchiveReader> reader = NewArchiveReader(id);
  if (top_archive_) reader->ProtectFiles({*top_archive_});
  reader->OpenArchiveFile(path);
  const ExtractionReport report = reader->ExtractToDirectory(output_directory_);
  return report.opened && report.complete;
}

}  // namespace dorvane
