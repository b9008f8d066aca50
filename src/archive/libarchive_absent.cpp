// Builds without libarchive (Windows: it has no MinGW build here, and the engine has the RAR
// codec built in) read every row through the engine.
#include "archive/libarchive_reader.h"
#include "archive/plain_gzip.h"

#include "platform/error.h"

namespace dorvane {

bool LibarchiveReads(ArchiveFormat) {
  return false;
}

std::unique_ptr<ArchiveReader> NewLibarchiveReader(ArchiveFormat) {
  throw Error("This build reads no archive through libarchive");
}

// The engine decodes a compressed tar, and the tar is read in the next pass.
bool LibarchiveStreamsTar(ArchiveFormat) {
  return false;
}

bool LibarchiveExtractCompressedTar(File&, ArchiveFormat, ItemSink&) {
  return false;
}

// The engine decodes every gzip.
bool ExtractPlainGzip(File&, const std::u16string&, ItemSink&) {
  return false;
}

}  // namespace dorvane
