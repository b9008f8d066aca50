// An archive writer over the 7-Zip engine's IOutArchive.
#pragma once

#include <memory>
#include <string>

#include "archive/archive_writer.h"
#include "archive/sevenzip/engine_library.h"

namespace dorvane::sevenzip {

class EngineWriter final : public ArchiveWriter {
 public:
  /// Loads the engine (raising its load errors) for a format that the engine can write.
  explicit EngineWriter(const Guid& format_id);

  /// Writes the archive to a new file beside path and renames it into place when the engine
  /// has finished; on any failure the temporary file goes and path is left as it was.
  void WriteArchiveFile(const NativePath& path) override;

 private:
  std::shared_ptr<EngineLibrary> engine_;
  Guid format_id_;
};

}  // namespace dorvane::sevenzip
