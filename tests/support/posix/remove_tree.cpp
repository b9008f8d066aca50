#include "remove_tree.h"

#include <vector>

namespace dorvane::testing {

void RemoveTree(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  const fs::file_status status = fs::symlink_status(root, ignored);
  if (fs::is_directory(status)) {
    // A read-only directory's entries cannot be removed; the link check above keeps this
    // from ever changing the mode of a link's target.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(root, ignored), end; !ignored && it != end;
         it.increment(ignored)) {
      entries.push_back(it->path());
    }
    for (const fs::path& entry : entries) RemoveTree(entry);
  }
  // A link, a file or a special file goes itself: unlink never reaches through a link.
  fs::remove(root, ignored);
}

}  // namespace dorvane::testing
