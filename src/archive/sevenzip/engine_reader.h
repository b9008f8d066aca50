// An archive reader over the 7-Zip engine's IInArchive.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_reader.h"
#include "archive/sevenzip/arj_set.h"
#include "archive/sevenzip/engine_library.h"
#include "archive/sevenzip/zip_pieces.h"

namespace dorvane::sevenzip {

class EngineReader final : public ArchiveReader {
 public:
  /// Loads the engine (raising its load errors) for a format; the engine's class ids of the
  /// format are tried in order when the archive is opened.
  explicit EngineReader(ArchiveFormat format);
  ~EngineReader() override;

  void Open(File file, const std::string& path, const std::string& set_path) override;
  bool ExtractTo(ItemSink& sink) override;
  std::vector<std::string> SetVolumePaths() const override;
  std::optional<std::vector<NativeString>> ItemPlaces() override;
  std::optional<std::u16string> CompressedTarName() override;
  std::optional<std::u16string> PlainStreamName() override;
  File* ArchiveFile() override { return file_.get(); }

 private:
  bool OpenAs(const Guid& format_id, bool first);
  /// True when the archive is one compressed stream whose content is a tar.
  bool SingleItemIsTar();
  /// The name ExtractTo gives the one file of a single-stream archive opened as its own format,
  /// when the file is a tar (with ".tar") or is not, as tar asks; else nothing.
  std::optional<std::u16string> SingleFileName(bool tar);
  uint32_t ItemCount() const;
  /// The threads the archive's items may be extracted on: those of the process's budget, at
  /// most the thread share.
  unsigned ExtractionThreads() const;

  std::shared_ptr<EngineLibrary> engine_;
  ArchiveFormat format_;
  std::vector<Guid> format_ids_;
  std::string path_;
  std::string set_path_;  // where the set's other volumes are looked for
  std::shared_ptr<File> file_;
  Guid opened_class_id_;             // the class id the archive opened as
  bool open_lacked_memory_ = false;  // the engine had not the memory to open it as one format
  bool headers_encrypted_ = false;   // the engine asked for a password to open the archive
  ComPtr<IInStream> stream_;
  // The archive's handler; of a windowed zip, the handler of its first window.
  ComPtr<IInArchive> archive_;
  // A zip opened with the zip handler, read through pieces of its central directory where
  // they stand for the whole.
  std::optional<ZipPieces> zip_;
  ArjSet arj_set_;
};

}  // namespace dorvane::sevenzip
