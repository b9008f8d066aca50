#include "archive/archive_factory.h"

#include "archive/compressed_tar_reader.h"
#include "archive/fallback_reader.h"
#include "archive/libarchive_reader.h"
#include "archive/sevenzip/engine_formats.h"
#include "archive/sevenzip/engine_library.h"

namespace dorvane {
std::unique_ptr<ArchiveReader> NewArchiveReader(ArchiveFormat format) {
  const auto engine = [format] { return sevenzip::NewEngineReader(format); };
  const auto libarchive = [format] { return NewLibarchiveReader(format); };
  // A tar in a single stream is read straight from the decompressed data where the run lets
  // it, and by the engine otherwise.
  if (LibarchiveStreamsTar(format)) return std::make_unique<CompressedTarReader>(format, engine());
  // libarchive, where it is built in, gives what the engine gets wrong: zisofs data and Rock
  // Ridge trees of ISO images, LHA level 3 headers and links, XAR's encoded names, RPM payloads.
  // The engine reads what libarchive cannot (LHA's -lh4- method and Amiga headers among them).
  if (format != ArchiveFormat::kRar && LibarchiveReads(format)) {
    return std::make_unique<FallbackReader>(libarchive(), engine);
  }
  // The engine reader first: it loads the engine, which then answers what it decodes.
  std::unique_ptr<ArchiveReader> reader = engine();
  if (!LibarchiveReads(format)) return reader;
  // Debian's engine decompresses RAR only with p7zip-rar's codec; without it libarchive reads
  // RAR 2.9 to 4 and RAR5 first, and the engine what libarchive cannot open (RAR 1.5 to 2.0,
  // whose stored items it extracts). The Windows engine has the codec built in.
  if (!sevenzip::EngineDecodes(format))
    return std::make_unique<FallbackReader>(libarchive(), engine);
  return std::make_unique<FallbackReader>(std::move(reader), libarchive);
}

std::unique_ptr<ArchiveWriter> NewArchiveWriter(ArchiveFormat format) {
  return sevenzip::NewEngineWriter(format);
}

void ReleaseArchiveEngine() {
  sevenzip::EngineLibrary::ReleaseLoaded();
}

}  // namespace dorvane
