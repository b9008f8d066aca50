// The Win32 implementations of the platform services, run under the system's own functions
// (Wine's here). Code-page cases run where the matching ANSI code page is in force; the test
// program is registered once with a Western and once with a Russian user locale.
#include <gtest/gtest.h>

#include <string>

#include "platform/error.h"
#include "platform/guid.h"
#include "platform/name_compare.h"
#include "platform/text.h"

namespace dorvane {
namespace {

using namespace std::string_literals;

TEST(Win32GuidTest, TextFormIsTheSystemsBracedForm) {
  const Guid guid{0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};
  EXPECT_EQ(GuidText(guid), u"{00112233-4455-6677-8899-AABBCCDDEEFF}");

  const Guid first = NewGuid();
  const Guid second = NewGuid();
  EXPECT_NE(first, second);
  EXPECT_EQ(first.Data3 >> 12, 4) << "the system generator makes random (version 4) GUIDs";
}

TEST(Win32ErrorTextTest, SystemMessagesAreOneLine) {
  // The system's message for "file not found" ends with a line break, which error texts
  // (one line each, quoted into longer ones) must not carry.
  const std::string text = SystemErrorText(2);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  EXPECT_NE(text.back(), ' ');
  EXPECT_EQ(SystemErrorText(0x7FFFFFF0), "System error 2147483632");
}

TEST(Win32NameCompareTest, CaseMattersInEveryScript) {
  const struct {
    std::u16string a, b;
    bool match;
  } cases[] = {
      {u"GetGUID", u"GetGUID", true},
      {u"GetGUID", u"getguid", false},
      {u"СвойствоЧисло", u"СвойствоЧисло", true},
      {u"СвойствоЧисло", u"свойствочисло", false},
      {u"", u"", true},
      {u"", u"GUID", false},
      {u"GUID", u"GUI", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NamesMatch(c.a, c.b), c.match) << std::string(c.a.begin(), c.a.end());
  }
}

TEST(Win32TextTest, ZeroUnitsAndEmptyTextConvert) {
  EXPECT_EQ(ToAnsi(u"a\0b"s), "a\0b"s);
  EXPECT_EQ(FromAnsi("a\0b"s), u"a\0b"s);
  EXPECT_EQ(ToAnsi(u""), "");
  EXPECT_EQ(FromAnsi(""), u"");
}

TEST(Win32TextTest, WesternCodePage) {
  if (CodePageName() != "CP1252") GTEST_SKIP() << "needs the ANSI code page 1252";
  EXPECT_EQ(ToAnsi(u"café €"), "caf\xE9 \x80");
  EXPECT_EQ(FromAnsi("caf\xE9 \x80"), u"café €");
  // No conversion flags: a missing character takes its nearest equivalent, else "?".
  EXPECT_EQ(ToAnsi(u"Āb"), "Ab");
  EXPECT_EQ(ToAnsi(u"中"), "?");
  EXPECT_EQ(UpperAnsi("abc\xE9"), "ABC\xC9");
}

TEST(Win32TextTest, CyrillicCodePage) {
  if (CodePageName() != "CP1251") GTEST_SKIP() << "needs the ANSI code page 1251";
  EXPECT_EQ(ToAnsi(u"Привет"), "\xCF\xF0\xE8\xE2\xE5\xF2");
  EXPECT_EQ(FromAnsi("\xCF\xF0\xE8\xE2\xE5\xF2"), u"Привет");
  EXPECT_EQ(UpperAnsi("\xEF\xF0\xE8\xE2\xE5\xF2.txt"), "\xCF\xD0\xC8\xC2\xC5\xD2.TXT");
  EXPECT_EQ(ToAnsi(u"中"), "?");
}

}  // namespace
}  // namespace dorvane
