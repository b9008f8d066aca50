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
  std::optional<std::vector<std::string>> ItemPlaces() override;

 private:
  /// What the engine said of one extraction call.
  struct Outcome {
    HRESULT result = kOk;
    uint32_t error_flags = 0;
  };
  bool OpenAs(const Guid& format_id, bool first);
  uint32_t ItemCount() const;
  /// Extracts the items (all of them without indices) with that handler into the sink.
  Outcome ExtractItems(IInArchive* archive, const std::vector<uint32_t>* indices,
                       ItemSink& sink) const;
  /// Each run of indices on a thread and a handler of its own, the first on this thread.
  Outcome ExtractInParts(const std::vector<std::vector<uint32_t>>& indices, ItemSink& sink);
  /// A second handler of the opened format over the same file; null when it does not open.
  ComPtr<IInArchive> OpenAnother() const;

  std::shared_ptr<EngineLibrary> engine_;
  std::vector<Guid> format_ids_;
  std::string path_;
  std::u16string unnamed_;  // the name of a single-stream archive's item
  std::shared_ptr<File> file_;
  ComPtr<IInStream> stream_;
  ComPtr<IInArchive> archive_;
  Guid opened_format_;
};

}  // namespace dorvane::sevenzip
