// Splitting paths and stored names into their parts. Which characters separate is the
// caller's rule: IsSeparator for names stored in archives, IsPathSeparator for this system's
// paths, IsSeparatorOrDrive where a drive's ":" ends a part too.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane {

/// "/" and "\": the separators of names stored in archives, whichever system wrote them.
template <class Char>
constexpr bool IsSeparator(Char c) {
  return c == Char('/') || c == Char('\\');
}

/// "/", "\" and the ":" after a drive letter.
template <class Char>
constexpr bool IsSeparatorOrDrive(Char c) {
  return IsSeparator(c) || c == Char(':');
}

/// Where the last part of the path starts: just after its last separator, else 0.
template <class Char, class Separates>
size_t LastPartStart(std::basic_string_view<Char> path, Separates separates) {
  size_t start = path.size();
  while (start > 0 && !separates(path[start - 1])) --start;
  return start;
}

/// The last part of the path: all of it when it has no separator.
template <class Char, class Separates>
std::basic_string_view<Char> LastPart(std::basic_string_view<Char> path, Separates separates) {
  return path.substr(LastPartStart(path, separates));
}

/// The directory of the path with its trailing separator; empty when it has none.
template <class Char, class Separates>
std::basic_string_view<Char> DirectoryPart(std::basic_string_view<Char> path, Separates separates) {
  return path.substr(0, LastPartStart(path, separates));
}

/// The name below the directory: joined by the separator unless the directory is empty or
/// already ends where a part ends.
template <class Char, class Separates>
std::basic_string<Char> JoinedPath(const std::basic_string<Char>& directory,
                                   const std::basic_string<Char>& name, Char separator,
                                   Separates separates) {
  if (directory.empty()) return name;
  if (separates(directory.back())) return directory + name;
  return directory + separator + name;
}

/// Every part between separators, the empty ones too: "a//b/" gives "a", "", "b", "".
template <class Char, class Separates>
std::vector<std::basic_string_view<Char>> SplitPath(std::basic_string_view<Char> path,
                                                    Separates separates) {
  std::vector<std::basic_string_view<Char>> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || separates(path[i])) {
      parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace dorvane
