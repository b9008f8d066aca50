// The archive operations extraction relies on, whatever backend reads the archive.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/guid.h"

namespace dorvane {

/// What one extraction achieved.
struct ExtractionReport {
  bool opened = false;    // the archive was recognised and its items listed
  bool complete = false;  // every item was extracted without an error
  /// A volume set: the volumes read beside the one opened, in order, and whether a volume the
  /// set needed was not there (the report is then incomplete).
  std::vector<std::string> other_volumes;
  bool missing_volume = false;
  /// The file opened is a later volume of a set: nothing was extracted from it.
  bool later_volume = false;
};

/// Reads one archive. OpenArchiveFile keeps the file open until the reader goes.
class ArchiveReader {
 public:
  virtual ~ArchiveReader() = default;

  /// Opens the archive; a missing file is ignored and the reader then extracts nothing.
  virtual void OpenArchiveFile(const std::string& path) = 0;
  /// Opens the archive at path as the volume at set_path: the other volumes of its set are
  /// looked for beside set_path (a found archive may be read from another place).
  virtual void OpenArchiveFile(const std::string& path, const std::string& set_path) = 0;

  /// Writes every file item below the directory at its stored path (see ItemSink). Raises
  /// Error when a file cannot be created; damaged data is reported, not raised.
  virtual ExtractionReport ExtractToDirectory(const std::string& directory) = 0;

  /// Files that extraction must never overwrite: the archives a run is still reading. The
  /// reader adds its own archive file.
  void ProtectFiles(std::vector<FileIdentity> files) { protected_files_ = std::move(files); }

 protected:
  std::vector<FileIdentity> protected_files_;
};

}  // namespace dorvane
