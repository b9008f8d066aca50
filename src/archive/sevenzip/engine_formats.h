// The engine's class ids of the archive formats, and the engine's readers and writers as the
// archive factory makes them.
#pragma once

#include <memory>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_reader.h"
#include "archive/archive_writer.h"
#include "platform/guid.h"

namespace dorvane::sevenzip {

/// The engine class ids to try, in order, when reading a format: the format's own first, then
/// those of the variants its extensions also name (RAR5 after RAR, lzma86 after lzma, ISO 9660
/// after UDF).
std::vector<Guid> EngineClassIds(ArchiveFormat format);

/// A reader or writer of the engine for the format; loads the engine, raising its load errors.
std::unique_ptr<ArchiveReader> NewEngineReader(ArchiveFormat format);
std::unique_ptr<ArchiveWriter> NewEngineWriter(ArchiveFormat format);

/// Whether the engine's readers decompress the format: RAR needs a codec the engine may lack.
/// Loads the engine, raising its load errors.
bool EngineDecodes(ArchiveFormat format);

}  // namespace dorvane::sevenzip
