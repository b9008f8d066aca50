#include "archive/archive_factory.h"

#include "archive/format_table.h"
#include "archive/libarchive_reader.h"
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
  // libarchive, where it is built in, gives what the engine gets wrong: zisofs data and Rock
  // Ridge trees of ISO images, LHA level 3 headers and links, XAR's encoded names, RPM payloads.
  if (format != ArchiveFormat::kRar && LibarchiveReads(format)) return NewLibarchiveReader(format);
  // The engine reader first: it loads the engine, which then answers what it decodes.
  std::unique_ptr<ArchiveReader> reader = sevenzip::NewEngineReader(format);
  // Debian's engine decompresses RAR only with p7zip-rar's codec; without it libarchive reads
  // RAR 2.9 to 4 and RAR5. The Windows engine has the codec built in.
  if (LibarchiveReads(format) && !sevenzip::EngineDecodes(format)) {
    return NewLibarchiveReader(format);
  }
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
  return LibarchiveStreamsTar(format);
}

bool ExtractCompressedTar(File& file, ArchiveFormat format, ItemSink& sink) {
  return LibarchiveExtractCompressedTar(file, format, sink);
}

void ReleaseArchiveEngine() {
  sevenzip::EngineLibrary::ReleaseLoaded();
}

}  // namespace dorvane
