// The archive operations packing relies on: collect files, then write them all at once.
#pragma once

#include <string>
#include <vector>

#include "platform/native_path.h"

namespace dorvane {

/// One file to be packed: where it is and the name it is stored under (parts joined by "\").
struct CollectedFile {
  NativePath path;
  std::u16string stored_name;
};

class ArchiveWriter {
 public:
  virtual ~ArchiveWriter() = default;

  /// Collects each file matching the mask in the directory (hidden, system and read-only ones
  /// included) and, with recurse, in every subdirectory that is neither hidden nor system nor
  /// named with a leading "."; depth first, a directory's subdirectories before its own files.
  /// Stored names are the paths below the directory after the prefix, parts joined by "\".
  /// Raises Error naming a directory of the tree that cannot be listed.
  void AddDirectoryFiles(const NativePath& directory, const std::u16string& prefix,
                         const std::string& mask, bool recurse);
  /// Collects one file under the stored name; a missing file is ignored.
  void AddSingleFile(const NativePath& path, const std::u16string& stored_name);

  /// Writes a new archive of the collected files at path, replacing any file there only when
  /// the whole archive has been written. Raises Error when it cannot.
  virtual void WriteArchiveFile(const NativePath& path) = 0;

  const std::vector<CollectedFile>& files() const { return files_; }

 protected:
  std::vector<CollectedFile> files_;
};

}  // namespace dorvane
