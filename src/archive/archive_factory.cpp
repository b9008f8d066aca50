#include "archive/archive_factory.h"

#include "archive/format_table.h"
#if !defined(_WIN32)
#include "archive/libarchive_reader.h"
#endif
#include "archive/sevenzip/engine_formats.h"
#include "archive/sevenzip/engine_library.h"
#include "platform/error.h"

namespace dorvane {
namespace {

ArchiveFormat FormatOrRaise(const Guid& format_id) {
  const std::optional<ArchiveFormat> format = FormatOfClassId(format_id);
  if (!format) throw Error("ClassFactory cannot supply requested class");
  return *format;
}

}  // namespace

std::unique_ptr<ArchiveReader> NewArchiveReader(ArchiveFormat format) {
#if !defined(_WIN32)
  // libarchive gives what the engine gets wrong: zisofs data and Rock Ridge trees of ISO
  // images, LHA level 3 headers and links, XAR's encoded names, RPM payloads.
  if (format != ArchiveFormat::kRar && LibarchiveReads(format)) return NewLibarchiveReader(format);
#endif
  // The engine reader first: it loads the engine, which then answers what it decodes.
  std::unique_ptr<ArchiveReader> reader = sevenzip::NewEngineReader(format);
#if !defined(_WIN32)
  // Debian's engine decompresses RAR only with p7zip-rar's codec; without it libarchive reads
  // RAR 2.9 to 4 and RAR5. The Windows engine has the codec built in.
  if (!sevenzip::EngineDecodes(format)) return NewLibarchiveReader(format);
#endif
  return reader;
}

std::unique_ptr<ArchiveWriter> NewArchiveWriter(ArchiveFormat format) {
  return sevenzip::NewEngineWriter(format);
}

std::unique_ptr<ArchiveReader> NewArchiveReader(const Guid& format_id) {
  return NewArchiveReader(FormatOrRaise(format_id));
}

std::unique_ptr<ArchiveWriter> NewArchiveWriter(const Guid& format_id) {
  return NewArchiveWriter(FormatOrRaise(format_id));
}

bool StreamsCompressedTar(ArchiveFormat format) {
#if !defined(_WIN32)
  return LibarchiveStreamsTar(format);
#else
  (void)format;
  return false;  // the engine decodes it, and the tar is read in the next pass
#endif
}

bool ExtractCompressedTar(File& file, ArchiveFormat format, ItemSink& sink) {
#if !defined(_WIN32)
  return LibarchiveExtractCompressedTar(file, format, sink);
#else
  (void)file;
  (void)format;
  (void)sink;
  return false;
#endif
}

void ReleaseArchiveEngine() {
  sevenzip::EngineLibrary::ReleaseLoaded();
}

}  // namespace dorvane
