// The block that closes a RAR archive. libarchive takes a RAR archive cut short between two
// items for a whole one; the missing end block tells the two apart.
#pragma once

#include <string_view>

namespace dorvane {

/// The most bytes an end block takes at the end of an archive.
constexpr size_t kRarEndBlockMaxSize = 32;

/// True when the last bytes of a file (up to kRarEndBlockMaxSize of them) end with a RAR 1.5
/// to 4 or a RAR5 end-of-archive block whose checksum is right.
bool EndsWithRarEndBlock(std::string_view tail);

}  // namespace dorvane
