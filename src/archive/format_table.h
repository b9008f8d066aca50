// The table that maps file extensions to archive formats.
#pragma once

#include <optional>
#include <string_view>

#include "archive/archive_format.h"
#include "platform/guid.h"

namespace dorvane {

/// True when the extension, with or without its leading dot and in any case, names a format.
bool IsArchiveExt(std::string_view ext);
/// The format an extension (with or without its dot, any case) names, or nothing.
std::optional<ArchiveFormat> ArchiveFormatOf(std::string_view ext);

/// The format class id of the extension, or the no-format marker. A class id is the key by
/// which callers name a row: {23170F69-40C1-278A-1000-000110xx0000}, one xx a row.
Guid GetArchiveClassId(std::string_view ext);
/// A format's class id, and the format of a class id (nothing for an id of no row).
Guid FormatClassId(ArchiveFormat format);
std::optional<ArchiveFormat> FormatOfClassId(const Guid& id);

/// The GUID that stands for "not an archive": all zeros, which no engine format has. A
/// constant, so that lookups from any thread agree.
constexpr Guid NoFormatMarker() {
  return Guid{};
}

}  // namespace dorvane
