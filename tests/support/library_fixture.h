// Test fixture: the real shared library, loaded through its exports by the host's own loader,
// one component object, and a fresh temporary directory per test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "component_client.h"

namespace dorvane::testing {

/// The library under test, loaded once per test program.
host::Library& TheLibrary();

/// A path from UTF-8 text, and the UTF-8 text of a path: the same bytes on POSIX; on Windows
/// a narrow path is read in the ANSI code page, which holds few of the names tests use.
std::filesystem::path Utf8Path(std::string_view text);
std::string Utf8Text(const std::filesystem::path& path);
/// The UTF-8 text of a path with "/" between its parts.
std::string GenericUtf8Text(const std::filesystem::path& path);

/// A fresh empty directory, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  /// The path of a name inside the directory, as UTF-8 text.
  std::string operator/(const std::string& name) const { return Utf8Text(path_ / Utf8Path(name)); }

 private:
  std::filesystem::path path_;
};

/// Writes bytes to a file, creating parent directories.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

/// A call's error text, or "(success)" for a call that succeeded: one text to compare,
/// whichever way the call went.
std::string ErrorOf(const host::CallOutcome& outcome);

/// Runs a shell command (for real tools that make test files); fails the test when it fails.
void RunTool(const std::string& command);

class LibraryTest : public ::testing::Test {
 protected:
  LibraryTest();

  /// Calls a method with UTF-8 text arguments, trailing ones from the registered defaults.
  host::CallOutcome Call(const std::string& method, const std::vector<std::string>& args = {});

  host::HostMemory memory;
  std::unique_ptr<host::Component> component;
  TempDir dir;
};

}  // namespace dorvane::testing
