// Run by ctest with DORVANE_CODEPAGE=CP1251: a Cyrillic key is one byte a letter.
#include <gtest/gtest.h>

#include "cipher_support.h"

namespace dorvane::testing {
namespace {

class Cp1251KeyTest : public LibraryTest {};

TEST_F(Cp1251KeyTest, CyrillicKeyIsOneBytePerLetter) {
  WriteFile(dir / "zeros", std::string(6, '\0'));
  for (const char* method : {"FLCript", "FLDeCript"}) {
    SCOPED_TRACE(method);
    auto outcome = Call(method, {dir / "zeros", dir / "out", "Ключ"});
    ASSERT_TRUE(outcome.ok) << host::Utf8(outcome.error);
    const std::string key = "\xCA\xEB\xFE\xF7";  // К л ю ч in code page 1251
    EXPECT_EQ(ReadFile(dir / "out"),
              Expected(std::string(6, '\0'), key, std::string(method) == "FLCript"));
  }
}

}  // namespace
}  // namespace dorvane::testing
