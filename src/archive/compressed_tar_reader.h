// An archive that is one compressed stream. Holding a tar: where the run allows it, the tar's
// items are read straight from the decompressed data; otherwise, and whenever that falls
// short, the format's own reader writes the tar out for the next pass to expand. Holding one
// other file: its data is decoded by the build's inflater, and by the format's own reader
// whenever that does not give it whole.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_reader.h"

namespace dorvane {

class CompressedTarReader final : public ArchiveReader {
 public:
  /// Own reads the archive as the format's reader does, and gives the file that is read
  /// straight.
  CompressedTarReader(ArchiveFormat format, std::unique_ptr<ArchiveReader> own);

  void Open(File file, const std::string& path, const std::string& set_path) override;
  /// Straight from the data only under the leave set for it, and only when that gives every
  /// item; else the items written straight before the data failed its check are named too
  /// when the tar does not come out the usual way either.
  bool ExtractTo(ItemSink& sink) override;
  std::vector<std::string> SetVolumePaths() const override { return own_->SetVolumePaths(); }
  // No ItemPlaces: read straight, the items are the tar's.
  std::optional<std::u16string> CompressedTarName() override { return own_->CompressedTarName(); }
  std::optional<std::u16string> PlainStreamName() override { return own_->PlainStreamName(); }
  File* ArchiveFile() override { return own_->ArchiveFile(); }
  bool ContradictsItself() const override { return own_->ContradictsItself(); }

 private:
  /// The tar's place in the output directory when the leave allows reading it straight.
  std::optional<NativeString> StraightPlace();
  /// Reads the tar straight through a sibling of sink, which takes what it wrote when every
  /// item came out; unchecked then names what was written from data that failed its check.
  bool ExtractStraight(const NativeString& place, ItemSink& sink, std::string& unchecked);
  /// Extracts the one file that is not a tar through a sibling of sink, which takes it when it
  /// came out whole; false, and nothing of it left, otherwise.
  bool ExtractPlain(ItemSink& sink);

  ArchiveFormat format_;
  std::unique_ptr<ArchiveReader> own_;
};

}  // namespace dorvane
