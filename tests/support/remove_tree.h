// Removes a directory tree that tests made, links and all, without ever following a link: a
// link's target outside the tree is never touched, a link back up the tree is no loop.
#pragma once

#include <filesystem>

namespace dorvane::testing {

/// Removes what it safely can of the tree at root (root included). Errors are ignored: what
/// is left stays.
void RemoveTree(const std::filesystem::path& root);

}  // namespace dorvane::testing
