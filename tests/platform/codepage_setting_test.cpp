// The codepage setting through the real library. ctest runs this program once for each value
// of DORVANE_CODEPAGE, with DORVANE_TEST_EXPECTED_ERROR holding the error every method that
// converts text must then give ("" for a code page that is taken).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "library_fixture.h"

namespace dorvane::testing {
namespace {

class CodePageSettingTest : public LibraryTest {};

TEST_F(CodePageSettingTest, RefusedCodePagesFailEveryCallThatConvertsText) {
  const char* setting = std::getenv("DORVANE_CODEPAGE");
  const char* expected_error = std::getenv("DORVANE_TEST_EXPECTED_ERROR");
  ASSERT_TRUE(setting != nullptr && expected_error != nullptr) << "run through ctest";
  WriteFile(dir / "plain.txt", "plain");
  const struct {
    const char* method;
    std::vector<std::string> args;
  } calls[] = {
      {"FileMD5", {dir / "plain.txt"}},
      {"FLCript", {dir / "plain.txt", dir / "out", "key"}},
      {"PropertyInt", {}},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call.method);
    host::CallOutcome outcome;
    if (std::string(call.method) == "PropertyInt") {
      // Writing text to the property converts it too.
      const std::u16string text = u"15";
      THostValue value = host::TextValue(text);
      outcome.ok = component->WriteProperty(0, &value);
      outcome.error = TheLibrary().LastError();
    } else {
      outcome = Call(call.method, call.args);
    }
    EXPECT_EQ(host::Utf8(outcome.error), expected_error);
    EXPECT_EQ(outcome.ok, *expected_error == '\0');
  }
  // Nothing was written where the call failed.
  EXPECT_EQ(std::filesystem::exists(dir / "out"), *expected_error == '\0');
}

}  // namespace
}  // namespace dorvane::testing
