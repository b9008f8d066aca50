// The table that maps file extensions to archive formats.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/guid.h"

namespace dorvane {

/// True when the extension, with or without its leading dot and in any case, names a format.
bool IsArchiveExt(std::string_view ext);
/// The format class id of the extension, or the no-format marker.
Guid GetArchiveClassId(std::string_view ext);

/// The engine format ids to try, in order, when reading an archive of a row's id: the row's
/// own id first, then the formats its extensions also name that the row's id does not open
/// (RAR5 after RAR, lzma86 after lzma, ISO 9660 after UDF). An id outside the table gives
/// itself alone.
std::vector<Guid> ReadingFormatIds(const Guid& id);

/// The engine's format class id {23170F69-40C1-278A-1000-000110xx0000} for the byte xx.
Guid EngineFormatId(uint8_t format);

/// The GUID that stands for "not an archive": all zeros, which no engine format has. A
/// constant, so that lookups from any thread agree.
constexpr Guid NoFormatMarker() {
  return Guid{};
}

}  // namespace dorvane
