// One archive file extracted into a directory by the reader a test or fuzz target chose, as a
// run reads each archive: the file opened once, it and the other volumes of its set protected
// while items are written, every item through the run's sink.
#pragma once

#include <string>
#include <vector>

#include "archive/archive_reader.h"

namespace dorvane::testing {

/// What one extraction into a directory achieved.
struct ExtractionReport {
  bool opened = false;    // the archive was recognised and its items listed
  bool complete = false;  // every item was extracted; problems says what was not
  std::vector<ExtractionProblem> problems;
  std::vector<std::string> other_volumes;
  bool missing_volume = false;
  bool later_volume = false;
};

/// Extracts the archive at path into the directory (see ItemSink). A missing file extracts
/// nothing; one that exists and cannot be opened raises its file error, and so does an item
/// whose place cannot be made.
ExtractionReport ExtractArchiveFile(ArchiveReader& reader, const std::string& path,
                                    const std::string& directory);

/// Extracts the archive of that name in the directory as a run extracts an archive it found
/// there: its format told by its name, opened and extracted by the run's archive job into the
/// directory, then deleted, or kept with why (the texts given back). Nothing happens to a name
/// that is no archive's.
std::vector<std::string> ExtractFoundArchive(const std::string& directory, const std::string& name);

}  // namespace dorvane::testing
