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
  std::optional<std::vector<std::string>> ItemPlaces() override;
  std::optional<std::u16string> CompressedTarName() override;
  File* ArchiveFile() override { return file_.get(); }

 private:
  /// What the engine said of one extraction call.
  struct Outcome {
    HRESULT result = kOk;
    uint32_t error_flags = 0;
  };
  bool OpenAs(const Guid& format_id, bool first);
  /// True when the archive is one compressed stream whose content is a tar.
  bool SingleItemIsTar();
  uint32_t ItemCount() const;
  /// Extracts the items (all of them without indices) with that handler into the sink.
  Outcome ExtractItems(IInArchive* archive, const std::vector<uint32_t>* indices,
                       ItemSink& sink) const;
  /// Each run of indices on a thread and a handler of its own, the first on this thread.
  Outcome ExtractInParts(const std::vector<std::vector<uint32_t>>& indices, ItemSink& sink);
  /// A second handler of the opened format over the same file; null when it does not open.
  ComPtr<IInArchive> OpenAnother() const;

  std::shared_ptr<EngineLibrary> engine_;
  ArchiveFormat format_;
  std::vector<Guid> format_ids_;
  std::string path_;
  std::string set_path_;    // where the set's other volumes are looked for
  std::u16string unnamed_;  // the name of a single-stream archive's item
  std::shared_ptr<File> file_;
  Guid opened_class_id_;   // the class id the archive opened as
  bool tar_item_ = false;  // its one item is a tar
  ComPtr<IInStream> stream_;
  ComPtr<IInArchive> archive_;
};

}  // namespace dorvane::sevenzip
