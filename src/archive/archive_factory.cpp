#include "archive/archive_factory.h"

#include "archive/format_table.h"
#if !defined(_WIN32)
#include "archive/rar_reader.h"
#endif
#include "archive/sevenzip/engine_reader.h"
#include "archive/sevenzip/engine_writer.h"

namespace dorvane {

std::unique_ptr<ArchiveReader> NewArchiveReader(const Guid& format_id) {
#if !defined(_WIN32)
  // Debian's engine lists RAR archives but cannot decompress them; libarchive reads RAR4 and
  // RAR5 alike. The Windows engine decompresses them itself.
  if (format_id == EngineFormatId(0x03)) return NewRarReader();
#endif
  return std::make_unique<sevenzip::EngineReader>(ReadingFormatIds(format_id));
}

std::unique_ptr<ArchiveWriter> NewArchiveWriter(const Guid& format_id) {
  return std::make_unique<sevenzip::EngineWriter>(format_id);
}

void ReleaseArchiveEngine() {
  sevenzip::EngineLibrary::ReleaseLoaded();
}

}  // namespace dorvane
