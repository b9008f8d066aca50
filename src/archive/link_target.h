// Where a symbolic link stored in an archive leads, worked out from its text alone: a link is
// made only where it leads inside the output directory, and nothing is followed meanwhile.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native_path.h"

namespace dorvane {

/// A folder that a link's target enters by name and then leaves by "..": the parts of the
/// link's own place it starts from, then the names it enters (8-bit text of the code page).
struct ClimbedFolder {
  size_t link_parts_kept = 0;
  std::vector<std::string> entered;
  friend bool operator==(const ClimbedFolder&, const ClimbedFolder&) = default;
};

/// The target of a symbolic link at link_parts (below the output directory, its name last),
/// resolved part by part from the link's directory. Nothing when it leads out: an empty or
/// absolute target, a part with a drive or stream colon, or a ".." that climbs above the
/// output directory at any point of the walk (even one that comes back inside later).
/// Otherwise the folders it climbs out of, the deepest of each climb: the system resolves the
/// target as the walk does only while each of them is a folder and not a link, so the caller
/// makes sure they are before making the link.
std::optional<std::vector<ClimbedFolder>> WalkLinkTarget(
    const std::vector<NativeString>& link_parts, std::string_view target);

}  // namespace dorvane
