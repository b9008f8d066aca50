// An archive reader over the 7-Zip engine's IInArchive.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/sevenzip/engine_library.h"

namespace dorvane::sevenzip {

class EngineReader final : public ArchiveReader {
 public:
  /// Loads the engine (raising its load errors) for a format; format_ids are tried in order
  /// when the archive is opened, the first of them being the format asked for.
  explicit EngineReader(std::vector<Guid> format_ids);
  ~EngineReader() override;

  void Open(File file, const std::string& path) override;
  bool ExtractTo(ItemSink& sink) override;

 private:
  bool OpenAs(const Guid& format_id, bool first);

  std::shared_ptr<EngineLibrary> engine_;
  std::vector<Guid> format_ids_;
  std::string path_;
  ComPtr<IInStream> stream_;
  ComPtr<IInArchive> archive_;
  Guid opened_format_;
};

}  // namespace dorvane::sevenzip
