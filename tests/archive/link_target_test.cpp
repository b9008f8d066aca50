// Where symbolic links stored in archives lead, judged from their text: what is made, what is
// refused, and the folders the system must find as folders to resolve a target as written.
#include "archive/link_target.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace dorvane {
namespace {

std::vector<NativeString> PartsOf(const std::string& path) {
  std::vector<NativeString> parts;
  size_t start = 0;
  for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
    parts.push_back(NativePath(path.substr(start, slash - start)).native());
  }
  parts.push_back(NativePath(path.substr(start)).native());
  return parts;
}

/// The walk as text: "refused", or each climbed folder as "<link parts kept>:<entered>".
std::string WalkText(const std::optional<std::vector<ClimbedFolder>>& walk) {
  if (!walk) return "refused";
  std::string text;
  for (const ClimbedFolder& folder : *walk) {
    if (!text.empty()) text += " ";
    text += std::to_string(folder.link_parts_kept) + ":";
    for (size_t i = 0; i < folder.entered.size(); ++i) text += (i ? "/" : "") + folder.entered[i];
  }
  return text;
}

TEST(WalkLinkTargetTest, MakesWhatStaysInsideAtEveryStepAndNamesTheFoldersItClimbsOutOf) {
  const struct {
    const char* link;
    std::string target;
    const char* walk;
  } rows[] = {
      {"link", "x", ""},
      {"sub/up", "../f", ""},
      {"a/b/l", "../../x", ""},
      {"l", ".", ""},
      {"l", "a//b/./", ""},
      // Out of the link's own folder, back into it by name, down and up again.
      {"C/link1", "../C/./a/b/c/../../../x", "0:C/a/b/c"},
      {"d/l", "x/../../y/../z", "1:x 0:y"},
      {"l", "a/b/../c/..", "0:a/b 0:a/c"},
      // Above the output directory at some step, even when a later step comes back inside.
      {"l", "..", "refused"},
      {"a/b/l", "../../../x", "refused"},
      {"esc", "../outside", "refused"},
      {"sneaky", "sub/../..", "refused"},
      {"l", "a/../../l/x", "refused"},
      {"C/l", "../../C/x", "refused"},
      // Absolute, with a drive or a stream, empty, or cut short by a zero.
      {"pw", "/etc/passwd", "refused"},
      {"l", "c:/x", "refused"},
      {"l", "a/b:c", "refused"},
      {"l", "", "refused"},
      {"l", std::string("..\0x", 4), "refused"},
#ifdef _WIN32
      {"l", "a\\..\\..", "refused"},
#else
      // One name on POSIX, where only "/" separates.
      {"l", "a\\..\\..", ""},
#endif
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.link) + " -> " + row.target);
    EXPECT_EQ(WalkText(WalkLinkTarget(PartsOf(row.link), row.target)), row.walk);
  }
}

}  // namespace
}  // namespace dorvane
