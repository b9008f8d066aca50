// Makes the reader or writer for a format class id.
#pragma once

#include <memory>

#include "archive/archive_reader.h"
#include "archive/archive_writer.h"
#include "platform/guid.h"

namespace dorvane {

/// A reader for the format; loads the archive engine, raising its load errors.
std::unique_ptr<ArchiveReader> NewArchiveReader(const Guid& format_id);
/// A writer for the format; loads the archive engine, raising its load errors.
std::unique_ptr<ArchiveWriter> NewArchiveWriter(const Guid& format_id);

/// Unloads the archive engine, once no reader or writer uses it (at library unload).
void ReleaseArchiveEngine();

}  // namespace dorvane
