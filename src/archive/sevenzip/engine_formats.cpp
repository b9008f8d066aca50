/*
 * Ties archive formats to the engine's class ids and makes the readers and writers that use them.
 * A reader is given the format itself, while a writer is given a single class id taken from the
 * front of the format's list. The order within each list therefore matters.
 */
#include "archive/sevenzip/engine_formats.h"

#include "archive/sevenzip/engine_library.h"
#include "archive/sevenzip/engine_reader.h"
#include "archive/sevenzip/engine_writer.h"

namespace dorvane::sevenzip {
namespace {

/// The engine's format class id {23170F69-40C1-278A-1000-000110xx0000} for the byte xx.
Guid ClassId(uint8_t xx) {
  // Only the sixth byte of the last group varies: 0x07 gives the id ending in 000110070000.
  return Guid{0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, xx, 0x00, 0x00}};
}

}  // namespace

std::vector<Guid> EngineClassIds(ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::kZip:
      return {ClassId(0x01)};
    case ArchiveFormat::kBzip2:
      return {ClassId(0x02)};
    case ArchiveFormat::kRar:
      return {ClassId(0x03), ClassId(0xCC)};
    case ArchiveFormat::kArj:
      return {ClassId(0x04)};
    case ArchiveFormat::kCompress:
      return {ClassId(0x05)};
    case ArchiveFormat::kLzh:
      return {ClassId(0x06)};
    case ArchiveFormat::kSevenZip:
      return {ClassId(0x07)};
    case ArchiveFormat::kCab:
      return {ClassId(0x08)};
    case ArchiveFormat::kLzma:
      return {ClassId(0x0A), ClassId(0x0B)};
    case ArchiveFormat::kIso:
      return {ClassId(0xE0), ClassId(0xE7)};
    case ArchiveFormat::kXar:
      return {ClassId(0xE1)};
    case ArchiveFormat::kCompound:
      return {ClassId(0xE5)};
    case ArchiveFormat::kRpm:
      return {ClassId(0xEB)};
    case ArchiveFormat::kTar:
      return {ClassId(0xEE)};
    case ArchiveFormat::kGzip:
      return {ClassId(0xEF)};
  }
  // Reached only by a value outside the enumerators, which has no class id.
  return {};
}

std::unique_ptr<ArchiveReader> NewEngineReader(ArchiveFormat format) {
  return std::make_unique<EngineReader>(format);
}

std::unique_ptr<ArchiveWriter> NewEngineWriter(ArchiveFormat format) {
  // Writing needs exactly one class, so kLzma uses 0x0A and never 0x0B.
  return std::make_unique<EngineWriter>(EngineClassIds(format).front());
}

bool EngineDecodes(ArchiveFormat format) {
  // The comparison comes first, so the engine is loaded here only when the format is RAR; the
  // answer then comes from the method ids gathered at load.
  return format != ArchiveFormat::kRar || EngineLibrary::Load()->decodes_rar();
}

}  // namespace dorvane::sevenzip
