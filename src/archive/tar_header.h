// Recognising a tar archive by its first header, whatever its name says.
#pragma once

#include <string>
#include <string_view>

namespace dorvane {

/// The size of a tar header block.
constexpr size_t kTarBlockSize = 512;

/// True when the block (the first 512 bytes of some data) is a tar header: a name, and a
/// checksum that matches, as every tar format (v7, ustar, GNU, pax) writes it.
bool IsTarHeader(std::string_view block);

/// The name with ".tar" after it, unless it already ends so (in any case).
std::u16string WithTarExtension(std::u16string_view name);

}  // namespace dorvane
