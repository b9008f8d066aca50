// The default key's setting, read by copies of the library in directories of their own, each
// with the dorvane.conf a case needs. DORVANE_CIPHER_KEY must not be set for this program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "access_checks.h"
#include "cipher_support.h"

namespace dorvane::testing {
namespace {

namespace fs = std::filesystem;
using host::IntValue;
using host::TextValue;
using host::Utf8;

/// A copy of the library with the given settings file beside it (none when empty).
class LibraryCopy {
 public:
  LibraryCopy(const TempDir& dir, const std::optional<std::string>& settings) {
    const fs::path copy = dir.path() / "lib" / fs::path(DORVANE_LIBRARY_PATH).filename();
    fs::create_directories(copy.parent_path());
    fs::copy_file(DORVANE_LIBRARY_PATH, copy);
    if (settings) WriteFile(copy.parent_path() / "dorvane.conf", *settings);
    library_.emplace(copy.string());
    component_.emplace(*library_, memory_);
  }
  host::Component& component() { return *component_; }

 private:
  host::HostMemory memory_;
  std::optional<host::Library> library_;
  std::optional<host::Component> component_;
};

TEST(DefaultKeyTest, MissingOrMalformedSettingIsAnErrorAndWritesNothing) {
  ASSERT_EQ(std::getenv("DORVANE_CIPHER_KEY"), nullptr);
  // Each error names the settings file: the text before its path and after it.
  constexpr char kNotSet[] =
      "The default cipher key is not set: give the call a key, or set the environment variable "
      "DORVANE_CIPHER_KEY or cipher_key in \"";
  constexpr char kNotSetEnd[] = "\" to 12 hexadecimal characters";
  // The key itself never shows: a mistyped key may be the real one.
  const auto bad = [] {
    return std::pair<std::string, std::string>(
        std::string("The setting cipher_key of the settings file \""),
        "\" is not valid: it must be 12 hexadecimal characters (0-9, A-F). Correct the value or "
        "remove the setting.");
  };
  const struct {
    const char* name;
    std::optional<std::string> settings;
    std::pair<std::string, std::string> error;  // before and after the settings file's path
  } cases[] = {
      {"no settings file", std::nullopt, {kNotSet, kNotSetEnd}},
      {"no such line", "codepage = UTF-8\n", {kNotSet, kNotSetEnd}},
      {"empty value", "cipher_key =\n", {kNotSet, kNotSetEnd}},
      {"11 characters", "cipher_key = 0123456789A\n", bad()},
      {"13 characters", "cipher_key = 0123456789ABC\n", bad()},
      {"not hexadecimal", "cipher_key = 0123456789AG\n", bad()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    LibraryCopy library(dir, c.settings);
    const fs::path settings = dir.path() / "lib" / "dorvane.conf";
    WriteFile(dir / "plain", "plain");
    for (const char16_t* method : {u"FLCript", u"FLDeCript"}) {
      auto outcome =
          CallCipher(library.component(), method, dir / "plain", dir / "out", TextValue(u""));
      EXPECT_FALSE(outcome.ok);
      EXPECT_EQ(Utf8(outcome.error), c.error.first + settings.string() + c.error.second);
      EXPECT_FALSE(fs::exists(dir / "out"));
    }
    // A key the script gives needs no default.
    auto outcome =
        CallCipher(library.component(), u"FLCript", dir / "plain", dir / "out", TextValue(u"k"));
    EXPECT_TRUE(outcome.ok) << Utf8(outcome.error);
    EXPECT_TRUE(fs::exists(dir / "out"));
  }
}

TEST(DefaultKeyTest, ASettingsFileThatCannotBeReadIsNamedWithTheCause) {
  ASSERT_EQ(std::getenv("DORVANE_CIPHER_KEY"), nullptr);
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;  // puts something at the settings file's path
    const char* cause;
  };
  std::vector<Case> cases = {
      {"a directory", [](const fs::path& at) { fs::create_directory(at); },
#ifdef _WIN32
       nullptr},
#else
       "Is a directory"},
#endif
      {"larger than 64 KiB",
       [](const fs::path& at) {
         WriteFile(at, "cipher_key = 0123456789AB\n" + std::string(64 * 1024, '#'));
       },
       "It is larger than 64 KiB"},
  };
#ifndef _WIN32  // Windows has no named pipes in the file system
  cases.push_back({"a named pipe (opening it would wait for a writer)",
                   [](const fs::path& at) { RunTool("mkfifo " + at.string()); },
                   "It is not a regular file"});
  cases.push_back({"unreadable",
                   [](const fs::path& at) {
                     WriteFile(at, "cipher_key = 0123456789AB\n");
                     fs::permissions(at, fs::perms::none);
                   },
                   "Permission denied"});
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    LibraryCopy library(dir, std::nullopt);
    const fs::path settings = dir.path() / "lib" / "dorvane.conf";
    c.make(settings);
    WriteFile(dir / "plain", "plain");
    PermissionsEnforced enforced;
    if (std::string(c.name) == "unreadable" && !enforced.Effective()) continue;
    for (const char16_t* method : {u"FLCript", u"FLDeCript"}) {
      auto outcome =
          CallCipher(library.component(), method, dir / "plain", dir / "out", TextValue(u""));
      EXPECT_FALSE(outcome.ok);
      const std::string head = "Cannot read the settings file \"" + settings.string() + "\". ";
      EXPECT_EQ(Utf8(outcome.error).substr(0, head.size()), head) << Utf8(outcome.error);
      if (c.cause != nullptr) {
        EXPECT_EQ(Utf8(outcome.error).substr(head.size()), c.cause);
      }
      EXPECT_FALSE(fs::exists(dir / "out"));
    }
  }
}

TEST(DefaultKeyTest, SettingsFileGivesTheKey) {
  TempDir dir;
  LibraryCopy library(dir, "# another deployment's key\ncipher_key = 00ff00FF00ff\n");
  WriteFile(dir / "plain", "plain text");
  auto outcome =
      CallCipher(library.component(), u"FLCript", dir / "plain", dir / "out", IntValue(1));
  ASSERT_TRUE(outcome.ok) << Utf8(outcome.error);
  EXPECT_EQ(ReadFile(dir / "out"), Expected("plain text", "00ff00FF00ff"));
}

}  // namespace
}  // namespace dorvane::testing
