// The engine loader's errors, with DORVANE_7Z_LIBRARY naming a file that is not a usable
// engine. The setting is read once per load of the library, so each case is a run of this
// program with its own environment; DORVANE_TEST_EXPECTED_ERROR holds the error it expects.
#include <gtest/gtest.h>

#include <cstdlib>

#include "archive_test_util.h"
#include "library_fixture.h"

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

}  // namespace
}  // namespace dorvane::testing
