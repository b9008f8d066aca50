// Makes the reader or writer for an archive format.
#pragma once

#include <memory>

#include "archive/archive_format.h"
#include "archive/archive_reader.h"
#include "archive/archive_writer.h"

namespace dorvane {

/// A reader for the format; loads the archive engine, raising its load errors.
std::unique_ptr<ArchiveReader> NewArchiveReader(ArchiveFormat format);
/// A writer for the format; loads the archive engine, raising its load errors.
std::unique_ptr<ArchiveWriter> NewArchiveWriter(ArchiveFormat format);

/// Unloads the archive engine, once no reader or writer uses it (at library unload).
void ReleaseArchiveEngine();

}  // namespace dorvane
