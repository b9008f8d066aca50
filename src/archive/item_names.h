// Names of extracted items that the archive itself does not spell out right.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "archive/archive_format.h"

namespace dorvane {

/// The name of the one item of a single-stream archive (gzip without a stored name, bzip2,
/// Z, lzma, lzma86): the archive's file name without its extension, where .tgz, .tpz, .tbz,
/// .tbz2 and .taz give a name ending in .tar.
std::string SingleStreamItemName(std::string_view archive_path);

/// True for formats whose names may be 8-bit text without a marked encoding.
bool HasEightBitNames(ArchiveFormat format);

/// The OEM code page of 8-bit names without a marked encoding: the oem_codepage setting (a
/// number, or "CP" and a number), else the one Windows pairs with the ANSI code page in use
/// (852 for 1250, 866 for 1251, 850 for 1252, 932 for 932, ...), else 866. Raises Error naming
/// the setting and where it came from when it is no number of a code page the system decodes.
unsigned OemCodePage();

/// A name the engine decoded from 8-bit text as UTF-8: bytes that were not UTF-8 arrive as
/// escapes, and such a name was written by a DOS or Windows tool in the OEM code page; it is
/// decoded again from that code page. Other names come back as they are. Nothing when the
/// bytes are not valid in the code page: no name would be the archive's own.
std::optional<std::u16string> RecoverEightBitName(std::u16string_view name);
/// 8-bit name bytes that are not UTF-8, decoded from the OEM code page; nothing when they are
/// not valid in it.
std::optional<std::u16string> RecoverEightBitBytes(std::string_view bytes);

}  // namespace dorvane
