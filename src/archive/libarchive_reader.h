// Archives read through libarchive, for the rows it reads right where the engine does not:
// RAR (2.9 to 4 and RAR5) for engines without the RAR codec, ISO images (zisofs, Rock Ridge),
// LHA, XAR and RPM packages.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_reader.h"
#include "platform/files.h"

namespace dorvane {

class LibarchiveReader : public ArchiveReader {
 public:
  explicit LibarchiveReader(ArchiveFormat format) : format_(format) {}

  /// Opens the file and keeps it open until the reader goes. A missing file is ignored; any
  /// other failure to open it raises Error naming the full path.
  void OpenArchiveFile(const std::string& path) override;
  /// Later volumes of a set are looked for beside set_path by RAR's naming rules.
  void OpenArchiveFile(const std::string& path, const std::string& set_path) override;

  /// Reads the archive from its start and writes its file items through an ItemSink. Links,
  /// devices, encrypted items and items whose name is lost create nothing; damaged data makes
  /// the report incomplete.
  ExtractionReport ExtractToDirectory(const std::string& directory) override;

 private:
  /// The files that follow set_path_ by the naming rules, as far as they exist.
  std::vector<std::string> NextVolumePaths() const;

  ArchiveFormat format_;
  File file_;
  std::string set_path_;
};

/// True for the formats this reader reads.
bool LibarchiveReads(ArchiveFormat format);
std::unique_ptr<ArchiveReader> NewLibarchiveReader(ArchiveFormat format);

}  // namespace dorvane
