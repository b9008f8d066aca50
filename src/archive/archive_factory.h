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

/// True when this build reads the tar inside a single-stream archive of the format straight
/// from the decompressed data (ExtractCompressedTar).
bool StreamsCompressedTar(ArchiveFormat format);
/// Extracts the tar that a single-stream archive holds straight from its decompressed data,
/// as the tar written out and then read would be. True when the data decoded to its end and
/// checked and the tar was read to its end: the sink's problems then tell about its items.
/// False when not, or where the build cannot: items already written stay.
bool ExtractCompressedTar(File& file, ArchiveFormat format, ItemSink& sink);

/// Unloads the archive engine, once no reader or writer uses it (at library unload).
void ReleaseArchiveEngine();

}  // namespace dorvane
