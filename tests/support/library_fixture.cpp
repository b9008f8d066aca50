/*
 * Sets up what the library's tests share: one loaded library, a component object for each test,
 * scratch directories, and helpers that turn UTF-8 text into paths and call arguments. A test's
 * calls go through LibraryTest::Call to its own component, built over the library that TheLibrary
 * holds. A failed write or command is reported as a test failure, not as a return value.
 */
#include "library_fixture.h"

#include "remove_tree.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace dorvane::testing {

host::Library& TheLibrary() {
  // The first call loads the library; C++ runs this initialisation once even when several threads
  // arrive together.
  static host::Library library(DORVANE_LIBRARY_PATH);
  return library;
}

std::filesystem::path Utf8Path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string Utf8Text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string GenericUtf8Text(const std::filesystem::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

TempDir::TempDir() {
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("dorvane-test-" + std::to_string(random()));
    // create_directory answers false for a name that already exists, so a taken name leads to
    // another draw instead of a shared directory.
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  RemoveTree(path_);
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::string ReadFile(const std::filesystem::path& path) {
  // A file that cannot be opened reads as "", the same as an empty one.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string ErrorOf(const host::CallOutcome& outcome) {
  return outcome.ok ? "(success)" : host::Utf8(outcome.error);
}

void RunTool(const std::string& command) {
  const int status = std::system(command.c_str());
  ASSERT_EQ(status, 0) << "command failed: " << command;
}

LibraryTest::LibraryTest() {
  // The fixture declares memory before component, so memory exists by now and is destroyed after
  // the component that was given it.
  component = std::make_unique<host::Component>(TheLibrary(), memory);
}

host::CallOutcome LibraryTest::Call(const std::string& method,
                                    const std::vector<std::string>& args) {
  std::vector<std::u16string> texts;
  for (const std::string& arg : args) texts.push_back(host::Utf16(arg));
  return component->Call(host::Utf16(method), texts);
}

}  // namespace dorvane::testing
