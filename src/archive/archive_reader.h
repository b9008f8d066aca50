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
};

/// Reads one archive. OpenArchiveFile keeps the file open until the reader goes.
class ArchiveReader {
 public:
  virtual ~ArchiveReader() = default;

  /// Opens the archive; a missing file is ignored and the reader then extracts nothing.
  virtual void OpenArchiveFile(const std::string& path) = 0;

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
