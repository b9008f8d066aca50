#include "archive/link_target.h"

#include "platform/files.h"
#include "platform/path_parts.h"

namespace dorvane {

std::optional<std::vector<ClimbedFolder>> WalkLinkTarget(
    const std::vector<NativeString>& link_parts, std::string_view target) {
  // A zero would end the text the system is given: it would make a link to a shorter target.
  if (target.empty() || IsPathSeparator(target.front()) ||
      target.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  // Where the walk stands: some of the link's own folders, then names the target entered.
  size_t kept = link_parts.empty() ? 0 : link_parts.size() - 1;
  std::vector<std::string> entered;
  std::vector<ClimbedFolder> climbed;
  bool climbing = false;
  for (std::string_view part : SplitPath(target, IsPathSeparator)) {
    if (part.find(':') != std::string_view::npos) return std::nullopt;
    if (part.empty() || part == ".") continue;
    if (part != "..") {
      entered.emplace_back(part);
      climbing = false;
      continue;
    }
    if (!entered.empty()) {
      // The first ".." of a climb leaves the deepest folder; the others leave its parents,
      // which that folder's check covers.
      if (!climbing) climbed.push_back({kept, entered});
      climbing = true;
      entered.pop_back();
    } else if (kept > 0) {
      --kept;  // the link's own folders are folders: the sink made them so
    } else {
      return std::nullopt;
    }
  }
  return climbed;
}

}  // namespace dorvane
