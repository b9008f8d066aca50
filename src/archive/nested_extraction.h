// ExtractArc's run: the top archive, then passes that expand every archive found in the
// output tree into the output directory and delete it, until a scan finds none.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace dorvane {

class NestedExtraction {
 public:
  /// A run into the output directory (the process-wide one of ExtractArc).
  explicit NestedExtraction(std::string output_directory);

  /// The top extraction and the passes.
  void ExtractWithNested(const std::string& archive_path);

  /// One recursive walk of dir that appends the archives to handle to the found-archives
  /// list; true when the list is not empty.
  bool ScanForArchives(const std::string& dir);

  /// Extracts one found archive into the output directory and deletes it when it opened and
  /// every item came out; a file that did not is kept.
  void ExtractNestedArchive(const std::string& path);

 private:
  /// Size and a 64-bit hash of a file's content.
  using Fingerprint = std::pair<uint64_t, uint64_t>;
  static std::optional<Fingerprint> FingerprintOf(const std::string& path);
  bool ExtractFrom(const std::string& reading_path, const std::string& found_path);

  std::string output_directory_;
  std::vector<std::string> found_archives_;
  // The contents already handled at each path in this run. A file is handled again only when
  // something new appears at its path, so that files which stay (damaged, undeletable) or come
  // back unchanged (an archive that contains itself) end the run, while nesting of one name
  // inside itself still expands to any depth.
  std::map<std::string, std::set<Fingerprint>> handled_;
  std::optional<FileIdentity> top_archive_;
};

}  // namespace dorvane
