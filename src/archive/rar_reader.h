// RAR archives (RAR 1.5 to 4 and RAR5, stored and compressed) read through libarchive, for
// engines that list RAR archives but cannot decompress them.
#pragma once

#include <memory>
#include <string>

#include "archive/archive_reader.h"
#include "platform/files.h"

namespace dorvane {

class RarReader : public ArchiveReader {
 public:
  /// Keeps the file open until the reader goes.
  void Open(File file, const std::string& path) override;

  /// Reads the archive from its start and writes its items through the sink. Encrypted items
  /// and damaged data are recorded there.
  bool ExtractTo(ItemSink& sink) override;

 private:
  File file_;
};

std::unique_ptr<ArchiveReader> NewRarReader();

}  // namespace dorvane
