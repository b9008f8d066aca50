// The block that closes a RAR archive. libarchive takes a RAR archive cut short between two
// items for a whole one; the missing end block tells the two apart.
#pragma once

#include <optional>
#include <string_view>

namespace dorvane {

/// The most bytes an end block takes at the end of an archive.
constexpr size_t kRarEndBlockMaxSize = 32;

/// True when the last bytes of a file (up to kRarEndBlockMaxSize of them) end with a RAR 1.5
/// to 4 or a RAR5 end-of-archive block whose checksum is right.
bool EndsWithRarEndBlock(std::string_view tail);
/// For such an end block, whether it says a next volume follows; nothing without one.
std::optional<bool> RarEndBlockNextVolume(std::string_view tail);

/// What a RAR archive's main header says of its place in a volume set.
struct RarVolumeFacts {
  bool volume = false;        // one volume of a set
  bool marked_first = false;  // marked as the set's first volume (RAR 3 and later mark it)
  bool marked_later = false;  // marked as a later volume (RAR5 numbers every later one)
};
/// The facts from the first bytes of a file; all false when they are no RAR main header.
RarVolumeFacts RarVolumeFactsOf(std::string_view head);

}  // namespace dorvane
