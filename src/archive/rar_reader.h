// RAR archives (RAR 1.5 to 4 and RAR5, stored and compressed) read through libarchive, for
// engines that list RAR archives but cannot decompress them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "platform/files.h"

namespace dorvane {

class RarReader : public ArchiveReader {
 public:
  /// Opens the file and keeps it open until the reader goes. A missing file is ignored; any
  /// other failure to open it raises Error naming the full path.
  void OpenArchiveFile(const std::string& path) override;
  /// Later volumes of a set are looked for beside set_path by RAR's naming rules.
  void OpenArchiveFile(const std::string& path, const std::string& set_path) override;

  /// Reads the archive from its start and writes its file items through an ItemSink. Links,
  /// devices and encrypted items create nothing; damaged data makes the report incomplete.
  ExtractionReport ExtractToDirectory(const std::string& directory) override;

 private:
  /// The files that follow set_path_ by the naming rules, as far as they exist.
  std::vector<std::string> NextVolumePaths() const;

  File file_;
  std::string set_path_;
};

std::unique_ptr<ArchiveReader> NewRarReader();

}  // namespace dorvane
