// The table that maps file extensions to archive formats.
#pragma once

#include <string_view>

#include "platform/guid.h"

namespace dorvane {

/// True when the extension, with or without its leading dot and in any case, names a format.
bool IsArchiveExt(std::string_view ext);
/// The format class id of the extension, or the no-format marker.
Guid GetArchiveClassId(std::string_view ext);

/// The GUID that stands for "not an archive"; replaced at every creation of a TFilesClass.
Guid NoFormatMarker();
void SetNoFormatMarker(const Guid& marker);

}  // namespace dorvane
