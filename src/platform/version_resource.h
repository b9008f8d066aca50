// Version resources of executable files: the version information block and value lookup in
// it by sub-block path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native_path.h"

namespace dorvane {

/// The file's version information block; nothing when the file has none or it cannot be read.
std::optional<std::vector<uint8_t>> ReadVersionInfo(const NativePath& path);

/// The bytes of the value at the sub-block path, for instance the translation table at
/// "\VarFileInfo\Translation". Empty components of the path are skipped.
std::optional<std::vector<uint8_t>> QueryVersionBytes(const std::vector<uint8_t>& info,
                                                      std::string_view sub_block);

/// The text of the value at the sub-block path, up to its first zero character. A value that
/// is present but empty gives empty text.
std::optional<std::u16string> QueryVersionText(const std::vector<uint8_t>& info,
                                               std::string_view sub_block);

}  // namespace dorvane
