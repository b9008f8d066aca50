// The codepage setting overrides the thread's locale. Each case of the table below runs this
// program again with DORVANE_CODEPAGE set and DORVANE_TEST_EXPECTED_CODE_PAGE naming the code
// page that should come out of it.
#include <gtest/gtest.h>
#include <clocale>

#include <cstdlib>

#include "own_process.h"
#include "platform/text.h"

namespace dorvane {
namespace {

TEST(TextSettingTest, SettingDecidesTheCodePage) {
  if (!testing::InOwnProcess()) GTEST_SKIP() << "a case of the table below";
  const char* expected = std::getenv("DORVANE_TEST_EXPECTED_CODE_PAGE");
  ASSERT_NE(expected, nullptr);
  locale_t utf8 = newlocale(LC_ALL_MASK, "en_US.UTF-8", locale_t{});
  ASSERT_NE(utf8, locale_t{});
  locale_t previous = uselocale(utf8);
  EXPECT_EQ(CodePageName(), expected);
  if (std::string(expected) == "CP1251") {
    EXPECT_EQ(ToAnsi(u"Ключ"), "\xCA\xEB\xFE\xF7");
    EXPECT_EQ(FromAnsi("\xCA\xEB\xFE\xF7"), u"Ключ");
  } else {
    EXPECT_EQ(ToAnsi(u"Ключ"), "Ключ");
  }
  uselocale(previous);
  freelocale(utf8);
}

testing::OwnProcessCase SettingCase(const char* name, const char* setting, const char* expected) {
  return {name,
          "TextSettingTest.*",
          {{"DORVANE_CODEPAGE", setting}, {"DORVANE_TEST_EXPECTED_CODE_PAGE", expected}}};
}

using testing::OwnProcessTest;
INSTANTIATE_TEST_SUITE_P(TextSetting, OwnProcessTest,
                         ::testing::Values(SettingCase("CP1251", "CP1251", "CP1251"),
                                           SettingCase("Number1251", "1251", "CP1251")),
                         testing::OwnProcessCaseName);

}  // namespace
}  // namespace dorvane
