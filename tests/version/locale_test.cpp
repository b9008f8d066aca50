// The date-time text and the 8-bit values of FileVers under the locale the program is started
// with (LC_ALL in the environment): main sets it before the library is first loaded, as a host
// does, and the library reads its regional settings at load.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "component/date_time_text.h"
#include "library_fixture.h"
#include "platform/regional_settings.h"
#include "version_files.h"

namespace dorvane::testing {
namespace {

namespace fs = std::filesystem;

struct LocaleExpectations {
  const char* afternoon;  // 2021-03-04 15:06:07
  const char* morning;    // 2021-03-04 09:10:11
  const char* midnight;   // 2020-06-15 00:00:00
  const char* day_zero;   // the date-time 0
  bool unicode;           // the locale's code page holds every character
};

const std::map<std::string, LocaleExpectations> kLocales = {
    // The text conversion takes the C locale's ASCII for UTF-8, as paths are in practice.
    {"C", {"03/04/21 15:06:06", "03/04/21 09:10:10", "06/15/20", "12/30/99", true}},
    {"en_US.UTF-8",
     {"03/04/2021 03:06:06 PM", "03/04/2021 09:10:10 AM", "06/15/2020", "12/30/1899", true}},
    {"ru_RU.UTF-8",
     {"04.03.2021 15:06:06", "04.03.2021 09:10:10", "15.06.2020", "30.12.1899", true}},
    {"ru_RU.CP1251",
     {"04.03.2021 15:06:06", "04.03.2021 09:10:10", "15.06.2020", "30.12.1899", false}},
};

std::string LocaleName() {
  return std::setlocale(LC_ALL, nullptr);
}

const LocaleExpectations& Expected() {
  const auto found = kLocales.find(LocaleName());
  if (found == kLocales.end()) {
    ADD_FAILURE() << "no expectations for the locale " << LocaleName();
    return kLocales.at("C");
  }
  return found->second;
}

class LocaleTest : public LibraryTest {
 protected:
  std::optional<std::u16string> Answer(const std::string& executable, const LocalTime& when) {
    const std::string path = dir / "timed.exe";
    fs::remove(path);
    fs::copy_file(VersionFile(executable), path);
    EXPECT_TRUE(SetLocalWriteTime(path, when));
    return Call("FileVers", {path}).text;
  }
};

TEST_F(LocaleTest, DateTimeTextFollowsTheLoadingLocale) {
  SCOPED_TRACE(LocaleName());
  const LocaleExpectations& expected = Expected();
  const struct {
    LocalTime when;
    const char* text;
  } cases[] = {
      {{2021, 3, 4, 15, 6, 7}, expected.afternoon},
      {{2021, 3, 4, 9, 10, 11}, expected.morning},
      {{2020, 6, 15, 0, 0, 0}, expected.midnight},
  };
  for (const auto& c : cases) {
    const auto answer = Answer("one_translation.exe", c.when);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(host::Utf8(*answer), std::string("1.2.3.4;Example Soft;") + c.text);
  }
}

TEST_F(LocaleTest, DayZeroInTheLocalesShortDate) {
  SCOPED_TRACE(LocaleName());
  // The library's own copy of these units read the same locale at load; this reads it again.
  LoadRegionalSettings();
  EXPECT_EQ(DateTimeText(0, LoadedRegionalSettings()), Expected().day_zero);
}

TEST_F(LocaleTest, ValuesPassThroughTheLocalesCodePage) {
  SCOPED_TRACE(LocaleName());
  const auto answer = Answer("cyrillic.exe", {2021, 3, 4, 15, 6, 7});
  ASSERT_TRUE(answer.has_value());
  const size_t first = answer->find(u';');
  const size_t second = answer->find(u';', first + 1);
  ASSERT_NE(second, std::u16string::npos) << host::Utf8(*answer);
  const std::u16string version = answer->substr(0, first);
  const std::u16string company = answer->substr(first + 1, second - first - 1);
  EXPECT_EQ(company, u"ООО Ромашка");
  if (Expected().unicode) {
    EXPECT_EQ(version, u"10.0 β");
  } else {
    // The code page has no Greek letters: the letter is replaced, the rest kept.
    EXPECT_EQ(version.substr(0, 5), u"10.0 ");
    EXPECT_EQ(version.find(u'β'), std::u16string::npos) << host::Utf8(version);
  }
}

}  // namespace
}  // namespace dorvane::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (std::setlocale(LC_ALL, "") == nullptr) {
    std::fprintf(stderr, "the locale of the environment is not installed (scripts/locales.sh)\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
