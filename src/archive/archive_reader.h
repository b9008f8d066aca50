// The archive operations extraction relies on, whatever backend reads the archive.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/item_sink.h"
#include "platform/files.h"

namespace dorvane {

/// What one extraction into a directory achieved.
struct ExtractionReport {
  bool opened = false;    // the archive was recognised and its items listed
  bool complete = false;  // every item was extracted; problems says what was not
  std::vector<ExtractionProblem> problems;
};

/// Reads one archive. The file stays open until the reader goes.
class ArchiveReader {
 public:
  virtual ~ArchiveReader() = default;

  /// Takes the open archive file; path names it in item names and messages.
  virtual void Open(File file, const std::string& path) = 0;

  /// Writes every item through the sink, which records what it skips and what fails;
  /// faults of the archive as a whole are recorded there too. False when the file could not
  /// be read as an archive at all. Raises Error when an item's place cannot be created or
  /// written.
  virtual bool ExtractTo(ItemSink& sink) = 0;

  /// Where the archive's files would land (ItemPlaceKey of each), once it is open; nothing
  /// when that cannot be known before extracting, or holds an item whose place depends on
  /// the order of extraction: a link, or an item without a path.
  virtual std::optional<std::vector<std::string>> ItemPlaces() { return std::nullopt; }

  /// Opens the archive at path; a missing file is ignored and the reader then extracts
  /// nothing. Raises the file error when it exists and cannot be opened.
  void OpenArchiveFile(const std::string& path);
  /// Extracts into the directory (see ItemSink), protecting the archive file itself.
  ExtractionReport ExtractToDirectory(const std::string& directory);

 private:
  std::optional<FileIdentity> own_identity_;  // of the file OpenArchiveFile opened
};

}  // namespace dorvane
