// An archive reader over the 7-Zip engine's IInArchive.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_reader.h"
#include "archive/sevenzip/engine_library.h"

namespace dorvane::sevenzip {

class EngineReader final : public ArchiveReader {
 public:
  /// Loads the engine (raising its load errors) for a format; the engine's class ids of the
  /// format are tried in order when the archive is opened.
  explicit EngineReader(ArchiveFormat format);
  ~EngineReader() override;

  void Open(File file, const std::string& path, const std::string& set_path) override;
  bool ExtractTo(ItemSink& sink) override;
  std::vector<std::string> SetVolumePaths() const override { return volume_facts_.other_volumes; }

 private:
  bool OpenAs(const Guid& format_id, bool first);
  /// True when the archive is one compressed stream whose content is a tar.
  bool SingleItemIsTar();

  std::shared_ptr<EngineLibrary> engine_;
  ArchiveFormat format_;
  std::vector<Guid> format_ids_;
  std::string path_;
  std::string set_path_;  // where the set's other volumes are looked for
  ComPtr<IInStream> stream_;
  ComPtr<IInArchive> archive_;
};

}  // namespace dorvane::sevenzip
