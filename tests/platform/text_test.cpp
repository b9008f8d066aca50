// The text conversion under the thread's locale; text_setting_test covers the codepage setting.
#include "platform/text.h"

#include <gtest/gtest.h>
#include <clocale>

namespace dorvane {
namespace {

/// Makes a locale the calling thread's for the test's duration.
class ThreadLocale {
 public:
  // newlocale returns a null locale when the name is not installed. The thread then keeps the
  // locale it had, and ok() lets the test fail or skip.
  explicit ThreadLocale(const char* name) : locale_(newlocale(LC_ALL_MASK, name, locale_t{})) {
    if (locale_ != locale_t{}) previous_ = uselocale(locale_);
  }
  ~ThreadLocale() {
    if (locale_ == locale_t{}) return;
    // The earlier locale goes back before this one is freed; in the other order the thread would
    // be left using a freed locale.
    uselocale(previous_);
    freelocale(locale_);
  }
  bool ok() const { return locale_ != locale_t{}; }

 private:
  locale_t locale_{};
  // What uselocale returned, which may be LC_GLOBAL_LOCALE if the thread had no locale of its own;
  // uselocale takes that value back as well.
  locale_t previous_{};
};

TEST(TextTest, CLocaleMeansUtf8) {
  ThreadLocale c("C");
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(CodePageName(), "UTF-8");
  EXPECT_EQ(ToAnsi(u"Привет 😀"), "Привет 😀");
  EXPECT_EQ(FromAnsi("Привет 😀"), u"Привет 😀");
}

TEST(TextTest, Utf8OddCases) {
  ThreadLocale utf8("en_US.UTF-8");
  ASSERT_TRUE(utf8.ok());
  struct Row {
    const char* name;
    std::u16string wide;
    std::string narrow;
  };
  // Here a lone half becomes '?', not the U+FFFD that Utf8FromUtf16 writes. The literal is split
  // after \xD800 because the 'b' would join the escape.
  const Row to_ansi[] = {
      {"zero unit inside", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
      {"lone high surrogate",
       std::u16string(u"a\xD800"
                      "b"),
       "a?b"},
      {"lone high surrogate at the end", std::u16string(u"a\xD800"), "a?"},
      {"lone low surrogate",
       std::u16string(u"\xDC00"
                      "z"),
       "?z"},
      {"empty", u"", ""},
  };
  for (const Row& row : to_ansi) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ToAnsi(row.wide), row.narrow);
  }
  // The columns keep their order, so the expected text now stands before the input. In the last
  // row ж takes two bytes, so three UTF-16 units come from four bytes.
  const Row from_ansi[] = {
      {"truncated sequence at the end", u"a\uFFFD", "a\xC3"},
      {"stray continuation byte", u"\uFFFDa",
       "\x80"
       "a"},
      {"byte never valid", u"x\uFFFDy", "x\xFFy"},
      {"zero byte inside", std::u16string(u"\u0436\0b", 3), std::string("ж\0b", 4)},
  };
  for (const Row& row : from_ansi) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FromAnsi(row.narrow), row.wide);
  }
}

TEST(TextTest, ThreadLocaleCodePage1251) {
  ThreadLocale cp1251("ru_RU.CP1251");
  if (!cp1251.ok()) GTEST_SKIP() << "locale ru_RU.CP1251 is not installed (scripts/deps.sh test)";
  EXPECT_EQ(CodePageName(), "CP1251");
  EXPECT_EQ(ToAnsi(u"Привет"), "\xCF\xF0\xE8\xE2\xE5\xF2");  // one byte a letter
  EXPECT_EQ(ToAnsi(u"€"), "\x88");
  EXPECT_EQ(ToAnsi(u"é"), "e");   // nearest equivalent
  EXPECT_EQ(ToAnsi(u"中"), "?");  // none: the default character
  // A surrogate pair counts as one character and gives one '?', not two.
  EXPECT_EQ(ToAnsi(u"😀"), "?");
  EXPECT_EQ(FromAnsi("\xCF\xF0\x98\xFF"), u"Пр\uFFFDя");  // 0x98 is unassigned
}

// The inner block restores the thread's locale before the second one is set. A skip for a missing
// CP1251 comes after the UTF-8 checks have run.
TEST(TextTest, UpperCasing) {
  {
    ThreadLocale utf8("en_US.UTF-8");
    ASSERT_TRUE(utf8.ok());
    EXPECT_EQ(UpperAnsi("archive.tar.gz"), "ARCHIVE.TAR.GZ");
    EXPECT_EQ(UpperAnsi("жёлтый.рар"), "ЖЁЛТЫЙ.РАР");
    EXPECT_EQ(UpperAnsi("straße"), "STRAßE");  // no one-letter capital: kept
    EXPECT_EQ(UpperAnsi("a\xFF\xC3"
                        "b"),
              "A\xFF\xC3"
              "B");  // invalid bytes kept as they are
    EXPECT_EQ(UpperAnsi(std::string("a\0b", 3)), std::string("A\0B", 3));
  }
  ThreadLocale cp1251("ru_RU.CP1251");
  if (!cp1251.ok()) GTEST_SKIP() << "locale ru_RU.CP1251 is not installed (scripts/deps.sh test)";
  // FF is the letter я in this code page and becomes DF, while the UTF-8 block above keeps the
  // same byte as invalid.
  EXPECT_EQ(UpperAnsi("\xE0\xE1\xFF.zip"), "\xC0\xC1\xDF.ZIP");  // абя -> АБЯ
  EXPECT_EQ(UpperAnsi("\x98"), "\x98");
}

}  // namespace
}  // namespace dorvane
