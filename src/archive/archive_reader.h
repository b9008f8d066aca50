// The archive operations extraction relies on, whatever backend reads the archive.
#pragma once

#include <memory>
#include <string>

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
};

}  // namespace dorvane
