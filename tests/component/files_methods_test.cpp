// The methods as plain functions, without a host: what each gives back, and what it leaves
// alone when there is nothing to do.
#include <gtest/gtest.h>

#include <filesystem>

#include "component/files_methods.h"
#include "library_fixture.h"
#include "platform/unicode.h"

namespace dorvane {
namespace {

using testing::TempDir;
using testing::WriteFile;

TEST(FilesMethodsTest, FileMD5GivesTheDigestOrNothingForAMissingFile) {
  TempDir dir;
  WriteFile(dir.path() / "abc", "abc");
  EXPECT_EQ(FileMD5(dir / "abc"), u"900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(FileMD5(dir / "missing"), std::nullopt);
}

TEST(FilesMethodsTest, GetGUIDGivesAFreshBracedGuid) {
  const std::string first = Utf8FromUtf16(GetGUID());
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, upper-case hexadecimal digits.
  ASSERT_EQ(first.size(), 38u) << first;
  for (size_t i = 0; i < first.size(); ++i) {
    const char c = first[i];
    if (i == 0) {
      EXPECT_EQ(c, '{');
    } else if (i == 37) {
      EXPECT_EQ(c, '}');
    } else if (i == 9 || i == 14 || i == 19 || i == 24) {
      EXPECT_EQ(c, '-') << first;
    } else {
      EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << first;
    }
  }
  EXPECT_NE(Utf8FromUtf16(GetGUID()), first);
}

TEST(FilesMethodsTest, NothingToDoLeavesTheTreeAlone) {
  TempDir dir;
  WriteFile(dir.path() / "notes.txt", "notes");
  EXPECT_EQ(FileVers(dir / "notes.txt"), std::nullopt);  // neither .exe nor .dll
  EXPECT_EQ(FileVers(dir / "missing.exe"), std::nullopt);
  FLCript(dir / "missing", dir / "encrypted", AnsiValueText{"key"});
  PackFile(dir / "notes.txt", dir / "notes.rar", AnsiText{".rar"});  // a format it does not write
  ExtractArc(AnsiPath{dir / "notes.txt"}, dir / "out");              // no archive by its name
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "encrypted"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "notes.rar"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));
}

}  // namespace
}  // namespace dorvane
