// DORVANE_CIPHER_KEY comes before the settings file. ctest runs this program once for each
// value, with DORVANE_TEST_EXPECTED_ERROR holding the error that value must give ("" for a
// good key, which must then be the one used, or for an empty one, which leaves the file's).
#include <gtest/gtest.h>

#include <cstdlib>

#include "cipher_support.h"

namespace dorvane::testing {
namespace {

class KeyEnvironmentTest : public LibraryTest {};

TEST_F(KeyEnvironmentTest, EnvironmentDecides) {
  const char* key = std::getenv("DORVANE_CIPHER_KEY");
  const char* expected_error = std::getenv("DORVANE_TEST_EXPECTED_ERROR");
  ASSERT_TRUE(key != nullptr && expected_error != nullptr) << "run through ctest";
  WriteFile(dir / "plain", "plain text");
  auto outcome = CallCipher(*component, u"FLCript", dir / "plain", dir / "out", host::IntValue(0));
  EXPECT_EQ(host::Utf8(outcome.error), expected_error);
  if (*expected_error == '\0') {
    ASSERT_TRUE(outcome.ok);
    // Set to nothing, the variable counts as unset: the settings file's key applies.
    const std::string used = *key == '\0' ? BuiltDefaultKey() : std::string(key);
    EXPECT_NE(key, BuiltDefaultKey());
    EXPECT_EQ(ReadFile(dir / "out"), Expected("plain text", used));
  } else {
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
  }
}

}  // namespace
}  // namespace dorvane::testing
