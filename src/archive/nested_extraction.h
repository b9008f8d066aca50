// ExtractArc's run: the top archive, then passes that expand every archive found in the
// output tree into the output directory and delete it, until a scan finds none.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/files.h"

namespace dorvane {

class NestedExtraction {
 public:
  /// A run into the output directory (the process-wide one of ExtractArc).
  explicit NestedExtraction(std::string output_directory);

  /// The top extraction and the passes.
  void ExtractWithNested(const std::string& archive_path);

  /// One recursive walk of dir that appends archives not yet handled in this run to the
  /// found-archives list; true when the list is not empty.
  bool ScanForArchives(const std::string& dir);

  /// Extracts one found archive into the output directory; true when it opened and every
  /// item came out, so that it may be deleted.
  bool ExtractNestedArchive(const std::string& path);

  const std::vector<std::string>& found_archives() const { return found_archives_; }

 private:
  std::string output_directory_;
  std::vector<std::string> found_archives_;
  // Paths already extracted (or tried) in this run: none is handled twice, so files that
  // stay or come back (undeletable, damaged, re-created by their own content) end the run.
  std::set<std::string> handled_;
  std::optional<FileIdentity> top_archive_;
};

}  // namespace dorvane
