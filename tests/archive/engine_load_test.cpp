// The engine loader's errors, with DORVANE_7Z_LIBRARY naming a file that is not a usable
// engine. The setting is read once per load of the library, so each case of the table below
// is a run of this program with its own environment, in which DORVANE_TEST_EXPECTED_ERROR
// holds the error the check expects.
#include <gtest/gtest.h>

#include <cstdlib>

#include "archive_test_util.h"
#include "library_fixture.h"
#include "own_process.h"

namespace dorvane::testing {
namespace {

class EngineLoadTest : public LibraryTest {
 protected:
  std::u16string Expected() const {
    const char* text = std::getenv("DORVANE_TEST_EXPECTED_ERROR");
    return host::Utf16(text != nullptr ? text : "");
  }
};

TEST_F(EngineLoadTest, ExtractAndPackFailBeforeTouchingAnything) {
  if (!InOwnProcess()) GTEST_SKIP() << "a case of the table below";
  ASSERT_FALSE(Expected().empty()) << "DORVANE_TEST_EXPECTED_ERROR is not set";
  WriteFile(dir.path() / "a.zip", StoredZip({{"x.txt", "x"}}));
  WriteFile(dir.path() / "src" / "x.txt", "x");
  const struct {
    const char* method;
    std::vector<std::string> args;
    std::string must_not_exist;
  } calls[] = {{"ExtractArc", {dir / "a.zip", dir / "out"}, dir / "out/x.txt"},
               {"PackDir", {dir / "src", dir / "p.7z", ".7z"}, dir / "p.7z"},
               {"PackFile", {dir / "src/x.txt", dir / "f.zip", ".zip"}, dir / "f.zip"}};
  for (const auto& call : calls) {
    SCOPED_TRACE(call.method);
    const auto outcome = Call(call.method, call.args);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, Expected());
    EXPECT_FALSE(std::filesystem::exists(call.must_not_exist));
  }
}

OwnProcessCase LoadCase(const char* name, const std::string& library, const std::string& error) {
  return {name,
          "EngineLoadTest.*",
          {{"DORVANE_7Z_LIBRARY", library}, {"DORVANE_TEST_EXPECTED_ERROR", error}}};
}

std::vector<OwnProcessCase> LoadCases() {
  const std::string settle =
      "; correct the environment variable DORVANE_7Z_LIBRARY, or unset it to use the installed "
      "engine";
  std::vector<OwnProcessCase> cases = {
      LoadCase("missing", DORVANE_MISSING_ENGINE,
               "The archive engine could not be loaded from: " DORVANE_MISSING_ENGINE " (" +
                   MissingLibraryCause() + ")" + settle),
      LoadCase("no_create_object", DORVANE_FAKE_ENGINE_0,
               DORVANE_FAKE_ENGINE_0 " is not a 7z library"),
      LoadCase("no_handler_property", DORVANE_FAKE_ENGINE_1,
               DORVANE_FAKE_ENGINE_1 " is not a Format library"),
      LoadCase("old_interface_layout", DORVANE_FAKE_ENGINE_2,
               DORVANE_FAKE_ENGINE_2
               " is a 7z library with an interface layout this program cannot use")};
#ifndef _WIN32
  // The loader's own reason, whatever it is: here the file is no library at all.
  cases.push_back(LoadCase("not_a_library", DORVANE_SOURCE_DIR "/README.md",
                           "The archive engine could not be loaded from: " DORVANE_SOURCE_DIR
                           "/README.md (invalid ELF header)" +
                               settle));
#endif
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EngineLoad, OwnProcessTest, ::testing::ValuesIn(LoadCases()),
                         OwnProcessCaseName);

}  // namespace
}  // namespace dorvane::testing
