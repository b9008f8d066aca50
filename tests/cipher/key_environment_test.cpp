// DORVANE_CIPHER_KEY comes before the settings file. Each case of the table below runs this
// program again with its value, and DORVANE_TEST_EXPECTED_ERROR holding the error that value
// must give ("" for a good key, which must then be the one used, or for an empty one, which
// leaves the file's).
#include <gtest/gtest.h>

#include <cstdlib>

#include "cipher_support.h"
#include "own_process.h"

namespace dorvane::testing {
namespace {

class KeyEnvironmentTest : public LibraryTest {};

TEST_F(KeyEnvironmentTest, EnvironmentDecides) {
  const char* key = std::getenv("DORVANE_CIPHER_KEY");
  const char* expected_error = std::getenv("DORVANE_TEST_EXPECTED_ERROR");
  if (!InOwnProcess()) GTEST_SKIP() << "a case of the table below";
  ASSERT_TRUE(key != nullptr && expected_error != nullptr);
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

OwnProcessCase KeyCase(const char* name, const char* key, const std::string& error) {
  return {name,
          "KeyEnvironmentTest.*",
          {{"DORVANE_CIPHER_KEY", key}, {"DORVANE_TEST_EXPECTED_ERROR", error}}};
}

/// The error of a bad key from the variable: where it came from and what it must be, never the
/// key itself.
std::string BadKey() {
  return "The setting cipher_key of the environment variable DORVANE_CIPHER_KEY is not valid: "
         "it must be 12 hexadecimal characters (0-9, A-F). Correct the value or remove the "
         "setting.";
}

INSTANTIATE_TEST_SUITE_P(CipherKey, OwnProcessTest,
                         ::testing::Values(KeyCase("bad_short", "zz", BadKey()),
                                           KeyCase("bad_13", "0123456789ABC", BadKey()),
                                           KeyCase("bad_hex", "0123456789AZ", BadKey()),
                                           KeyCase("empty", "", ""),
                                           KeyCase("good", "A1B2C3D4E5F6", "")),
                         OwnProcessCaseName);

}  // namespace
}  // namespace dorvane::testing
