// The tests' own tree removal never follows a link and never loops.
#include "remove_tree.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "library_fixture.h"

namespace dorvane::testing {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
TEST(RemoveTreeTest, RemovesLinksAndLeavesTheirTargets) {
  TempDir outside;
  WriteFile(outside.path() / "o", "kept");
  WriteFile(outside.path() / "d" / "o", "kept");
  fs::permissions(outside.path() / "o", fs::perms::owner_read);
  fs::path root;
  {
    TempDir tree;
    root = tree.path();
    WriteFile(root / "f", "f");
    fs::create_symlink(root / "f", root / "filelink");
    fs::create_symlink(outside.path() / "o", root / "out_file");
    fs::create_directory_symlink(outside.path() / "d", root / "out_dir");
    fs::create_directory_symlink("..", root / "up");
    fs::create_directories(root / "sub");
    fs::create_directory_symlink(".", root / "sub" / "loop");
    fs::create_symlink("/nonexistent", root / "dangling");
    WriteFile(root / "locked" / "x", "x");
    fs::permissions(root / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
  EXPECT_EQ(ReadFile(outside.path() / "o"), "kept");
  EXPECT_EQ(fs::status(outside.path() / "o").permissions(), fs::perms::owner_read);
  EXPECT_EQ(ReadFile(outside.path() / "d" / "o"), "kept");
}
#else
TEST(RemoveTreeTest, RemovesLinksAndLeavesTheirTargets) {
  // Made on the build machine: Wine makes no links. It removes none either, so they stay;
  // what this checks is that every target is kept and the removal ends.
  // The tree is made afresh before each run (test_support.fresh_link_tree).
  const fs::path fixture = DORVANE_ARCHIVE_TOOL_FILES "/link_tree";
  ASSERT_TRUE(fs::exists(fixture / "tree" / "f"));
  RemoveTree(fixture / "tree");
  EXPECT_EQ(ReadFile(fixture / "outside" / "o"), "kept");
  EXPECT_EQ(ReadFile(fixture / "outside" / "d" / "o"), "kept");
  EXPECT_TRUE(fs::is_directory(fixture / "outside" / "empty"));
  EXPECT_FALSE(fs::exists(fixture / "tree" / "f"));
}
#endif

}  // namespace
}  // namespace dorvane::testing
