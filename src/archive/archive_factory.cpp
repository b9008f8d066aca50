#include "archive/archive_factory.h"

#include "archive/format_table.h"
#if !defined(_WIN32)
#include "archive/rar_reader.h"
#endif
#include "archive/sevenzip/engine_reader.h"
#include "archive/sevenzip/engine_writer.h"

namespace dorvane {

std::unique_ptr<ArchiveReader> NewArchiveReader(const Guid& format_id) {
  std::shared_ptr<sevenzip::EngineLibrary> engine = sevenzip::EngineLibrary::Load();
#if !defined(_WIN32)
  // Debian's engine lists RAR archives but decompresses them only with p7zip-rar's codec;
  // without it libarchive reads RAR 2.9 to 4 and RAR5. The Windows engine has the codec built in.
  if (format_id == EngineFormatId(0x03) && !engine->decodes_rar()) return NewRarReader();
#endif
  return std::make_unique<sevenzip::EngineReader>(std::move(engine), ReadingFormatIds(format_id));
}

std::unique_ptr<ArchiveWriter> NewArchiveWriter(const Guid& format_id) {
  return std::make_unique<sevenzip::EngineWriter>(format_id);
}

}  // namespace dorvane
