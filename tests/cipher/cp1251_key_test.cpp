// Run by ctest in code page 1251 (DORVANE_CODEPAGE=CP1251 on POSIX, a Russian user locale on
// Windows): a Cyrillic key is one byte a letter.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

// The nearest equivalent of "ō" in code page 1251 is "o": nōtes.bin must never read notes.bin.
// POSIX paths are the code page's bytes, so such a path is refused; Windows paths are UTF-16,
// so it names its own file, which is not there.
TEST_F(Cp1251KeyTest, APathWithALetterTheCodePageLacksNeverNamesAnother) {
  WriteFile(dir / "notes.bin", "notes");
  const std::string path = dir / "nōtes.bin";
  for (const auto& outcome : {Call("FileMD5", {path}), Call("FLCript", {path, dir / "out", "k"})}) {
#ifdef _WIN32
    EXPECT_TRUE(outcome.ok) << host::Utf8(outcome.error);
    EXPECT_EQ(outcome.text, std::nullopt);
#else
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(host::Utf8(outcome.error).substr(0, 22 + path.size()),
              "Cannot use the path \"" + path + "\"");
    EXPECT_NE(host::Utf8(outcome.error).find("code page CP1251"), std::string::npos)
        << host::Utf8(outcome.error);
#endif
  }
  EXPECT_EQ(ReadFile(dir / "notes.bin"), "notes");
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

}  // namespace
}  // namespace dorvane::testing
