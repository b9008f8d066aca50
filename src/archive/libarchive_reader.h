// Archives read through libarchive, for the rows it reads right where the engine does not:
// RAR (2.9 to 4 and RAR5) for engines without the RAR codec, ISO images (zisofs, Rock Ridge),
// LHA, XAR and RPM packages.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_reader.h"
#include "archive/rar_end_block.h"
#include "platform/files.h"

namespace dorvane {

class LibarchiveReader : public ArchiveReader {
 public:
  explicit LibarchiveReader(ArchiveFormat format) : format_(format) {}

  /// Keeps the file open until the reader goes. Later volumes of a set are looked for beside
  /// set_path by RAR's naming rules.
  void Open(File file, const std::string& path, const std::string& set_path) override;

  /// Reads the archive from its start and writes its items through the sink. Encrypted items,
  /// items whose name is lost and damaged data are recorded there.
  bool ExtractTo(ItemSink& sink) override;
  std::vector<std::string> SetVolumePaths() const override { return volume_paths_; }
  bool ContradictsItself() const override { return contradicts_itself_; }

 private:
  /// The files that follow set_path_ by the naming rules, as far as they exist.
  std::vector<std::string> NextVolumePaths() const;

  ArchiveFormat format_;
  File file_;
  std::string set_path_;
  RarVolumeFacts facts_;
  std::vector<std::string> volume_paths_;  // the later volumes found beside set_path_
  bool contradicts_itself_ = false;
};

/// True for the formats this reader reads.
bool LibarchiveReads(ArchiveFormat format);
std::unique_ptr<ArchiveReader> NewLibarchiveReader(ArchiveFormat format);

/// True for the single-stream formats whose tar LibarchiveExtractCompressedTar reads.
bool LibarchiveStreamsTar(ArchiveFormat format);
/// Extracts the tar that a single-stream archive of such a format holds straight from the
/// decompressed data, decoding ahead on a worker of the process's budget (on the calling
/// thread when none is free), as a tar written out and then read would be. True when the data
/// decoded to its end and checked, and the tar was read to its end: the sink's problems then
/// tell about its items. False when not: items already written stay.
bool LibarchiveExtractCompressedTar(File& file, ArchiveFormat format, ItemSink& sink);

}  // namespace dorvane
