// Two readers of one format: the one chosen for the format reads first, and where it cannot
// open the archive, or fails items before it wrote any, the other one tries before the call
// reports a failure.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_reader.h"

namespace dorvane {

class FallbackReader final : public ArchiveReader {
 public:
  /// Made only when the first reader needs it (it may load the engine, whose load errors
  /// then leave the first reader's outcome standing).
  using MakeReader = std::function<std::unique_ptr<ArchiveReader>()>;
  FallbackReader(std::unique_ptr<ArchiveReader> first, MakeReader make_second);

  void Open(File file, const std::string& path, const std::string& set_path) override;
  /// Items are never written twice: the second reader reads only when the first wrote
  /// nothing, and what one of them recorded is dropped when the other's reading stands.
  bool ExtractTo(ItemSink& sink) override;
  std::vector<std::string> SetVolumePaths() const override { return first_->SetVolumePaths(); }
  // No ItemPlaces: the second reader may place items where the first did not say.
  std::optional<std::u16string> CompressedTarName() override { return first_->CompressedTarName(); }
  File* ArchiveFile() override { return current_->ArchiveFile(); }
  bool ContradictsItself() const override { return current_->ContradictsItself(); }
  /// The format's own reader, which reads first.
  ArchiveReader& first() const { return *first_; }

 private:
  /// Whether the second reader is to try, after the first recorded into first_sink.
  bool WantsSecond(bool first_opened, const ItemSink& first_sink) const;
  /// The second reader, open on the spare handle; null where it cannot be had.
  std::unique_ptr<ArchiveReader> OpenSecond();

  std::unique_ptr<ArchiveReader> first_;
  MakeReader make_second_;
  std::unique_ptr<ArchiveReader> second_;
  ArchiveReader* current_;  // the reader whose reading stands
  File spare_;              // a second handle of the archive file, for the second reader
  std::string path_;
  std::string set_path_;
};

}  // namespace dorvane
