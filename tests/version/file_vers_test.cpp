// FileVers through the real library on executables built by windres and ld. The program runs
// in the C locale, so dates read month/day/two-digit year and times use the 24-hour clock.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "library_fixture.h"
#include "version_files.h"

namespace dorvane::testing {
namespace {

namespace fs = std::filesystem;

// A time in the middle of a day, away from daylight-saving changes; odd seconds show the
// 2-second truncation.
constexpr LocalTime kAfternoon = {2021, 3, 4, 15, 6, 7};
#ifdef _WIN32
// Windows reads the user's regional settings; the test runs with the US English locale.
constexpr char kAfternoonText[] = "3/4/2021 3:06:06 PM";
#else
constexpr char kAfternoonText[] = "03/04/21 15:06:06";
#endif

class FileVersTest : public LibraryTest {
 protected:
  /// A copy of the test executable in the test's directory, under the given name, with the
  /// afternoon modification time.
  std::string Copy(const std::string& executable, const std::string& name) {
    const std::string copy = dir / name;
    fs::copy_file(VersionFile(executable), Utf8Path(copy));
    EXPECT_TRUE(SetLocalWriteTime(Utf8Path(copy), kAfternoon));
    return copy;
  }
  std::optional<std::string> Answer(const std::string& path) {
    const host::CallOutcome outcome = Call("FileVers", {path});
    EXPECT_TRUE(outcome.ok) << host::Utf8(outcome.error);
    if (!outcome.text) return std::nullopt;
    return host::Utf8(*outcome.text);
  }
};

TEST_F(FileVersTest, AnswersFromTheVersionResource) {
  const struct {
    const char* executable;
    const char* version_text;
  } cases[] = {
      {"one_translation.exe", "1.2.3.4;Example Soft"},
      {"pe32plus.exe", "1.2.3.4;Example Soft"},
      {"library.dll", "1.2.3.4;Example Soft"},
      // A version block declared longer than its resource is read within the resource.
      {"long_block.exe", "1.2.3.4;Example Soft"},
      // Nothing marks the missing company name.
      {"only_file_version.exe", "5.0"},
      // Translations in table order, not in the order of the string blocks.
      {"two_translations.exe", "2.0 en;Company en;2.0 ru;Company ru"},
      {"empty_value.exe", ";Empty Version Ltd"},
      {"semicolon.exe", "3.1;Left;Right"},
      // Blanks and control characters go from the ends only.
      {"spaces.exe", "4.0 beta;Spaced  Out"},
      // Language 0 and code page 0 are queried as "0000".
      {"neutral.exe", "6.0 neutral;Neutral Co;6.0 no code page"},
      // A translation without its string block yields no value at all.
      {"no_values.exe", ""},
      {"no_version.exe", "NO_VERSION_INFO"},
      {"no_resources.exe", "NO_VERSION_INFO"},
      {"no_translation.exe", "NO_VERSION_INFO"},
      // Only ID 1 is the file's version resource.
      {"other_id.exe", "NO_VERSION_INFO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.executable);
    const std::string name = fs::path(c.executable).filename().string();
    EXPECT_EQ(Answer(Copy(c.executable, name)), std::string(c.version_text) + ";" + kAfternoonText);
  }
}

TEST_F(FileVersTest, ExtensionRuleInAnyLetterCase) {
  const struct {
    const char* name;
    bool answered;
  } cases[] = {
      {"a.exe", true}, {"b.EXE", true}, {"c.Dll", true},      {"d.dLL", true},   {"e.txt", false},
      {"f.ex", false}, {"g", false},    {"h.exe.bak", false}, {"i.d.ll", false}, {".dllx", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = Answer(Copy("one_translation.exe", c.name));
    EXPECT_EQ(answer.has_value(), c.answered);
  }
  // The extension comes from the last component: a dotted directory does not lend its own.
  fs::create_directory(dir / "x.exe");
  EXPECT_EQ(Answer(Copy("one_translation.exe", "x.exe/plain")), std::nullopt);
}

// Names beyond the Western code page the Windows tests run in name their own file.
TEST_F(FileVersTest, EveryNameIsReadAsItIs) {
  for (const char* name : {"версия.exe", "名前😀.dll"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Answer(Copy("one_translation.exe", name)),
              std::string("1.2.3.4;Example Soft;") + kAfternoonText);
  }
}

TEST_F(FileVersTest, NoAnswerWithoutAFile) {
  fs::create_directory(dir / "folder.exe");
  EXPECT_EQ(Answer(dir / "missing.exe"), std::nullopt);
  EXPECT_EQ(Answer(dir / "folder.exe"), std::nullopt);
  EXPECT_EQ(Answer(""), std::nullopt);

  // A parameter that is not text reads as an empty path.
  std::vector<THostValue> params = {host::IntValue(7)};
  const host::CallOutcome outcome =
      component->CallWithValues(component->LookupMethod(u"FileVers"), params);
  EXPECT_TRUE(outcome.ok);
  EXPECT_FALSE(outcome.text.has_value());
}

TEST_F(FileVersTest, LocalNameAndWildcardPath) {
  Copy("one_translation.exe", "wild.exe");
  const host::CallOutcome outcome = Call("ВерсияФайла", {dir / "w*.exe"});
  // The pattern passes the file-exists test and the search gives the time, but the version
  // information is read from the path as written, which names no file.
  ASSERT_TRUE(outcome.text.has_value());
  EXPECT_EQ(host::Utf8(*outcome.text), std::string("NO_VERSION_INFO;") + kAfternoonText);
  EXPECT_EQ(host::Utf8(*Call("ВерсияФайла", {dir / "wild.exe"}).text),
            std::string("1.2.3.4;Example Soft;") + kAfternoonText);
}

TEST_F(FileVersTest, ModificationTimeText) {
  const struct {
    const char* label;
    LocalTime when;
    const char* text;  // empty: no answer
  } cases[] = {
#ifdef _WIN32
      {"odd seconds drop to even", {2022, 11, 30, 23, 59, 59}, "11/30/2022 11:59:58 PM"},
      {"midnight has no time part", {2020, 6, 15, 0, 0, 0}, "6/15/2020"},
      {"one second past midnight", {2020, 6, 15, 0, 0, 1}, "6/15/2020"},
      {"two seconds past midnight", {2020, 6, 15, 0, 0, 2}, "6/15/2020 12:00:02 AM"},
      {"first DOS year", {1980, 1, 1, 0, 0, 2}, "1/1/1980 12:00:02 AM"},
      {"last DOS year", {2107, 12, 31, 12, 0, 0}, "12/31/2107 12:00:00 PM"},
#else
      {"odd seconds drop to even", {2022, 11, 30, 23, 59, 59}, "11/30/22 23:59:58"},
      {"midnight has no time part", {2020, 6, 15, 0, 0, 0}, "06/15/20"},
      {"one second past midnight", {2020, 6, 15, 0, 0, 1}, "06/15/20"},
      {"two seconds past midnight", {2020, 6, 15, 0, 0, 2}, "06/15/20 00:00:02"},
      {"first DOS year", {1980, 1, 1, 0, 0, 2}, "01/01/80 00:00:02"},
      {"last DOS year", {2107, 12, 31, 12, 0, 0}, "12/31/07 12:00:00"},
#endif
      {"before 1980", {1979, 12, 31, 12, 0, 0}, ""},
      {"after 2107", {2108, 1, 1, 12, 0, 0}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir / "timed.exe";
    fs::remove(path);
    fs::copy_file(VersionFile("one_translation.exe"), path);
    if (!SetLocalWriteTime(path, c.when)) {
      // A 32-bit time cannot hold the far years; the file then keeps a time the test knows
      // nothing about.
      ASSERT_LT(sizeof(std::time_t), 8u);
      continue;
    }
    const auto answer = Answer(path);
    if (*c.text == '\0') {
      EXPECT_EQ(answer, std::nullopt);
    } else {
      EXPECT_EQ(answer, std::string("1.2.3.4;Example Soft;") + c.text);
    }
  }
}

TEST_F(FileVersTest, DamagedFilesGiveNoVersionInfo) {
  const std::string image = ReadFile(VersionFile("one_translation.exe"));
  const struct {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"text", "this is not an executable"},
      {"headers only", image.substr(0, 512)},
      {"cut inside the resources", image.substr(0, image.size() - 200)},
      {"16-bit header",
       [&] {
         std::string bytes = image;
         const auto pe_at = static_cast<unsigned char>(bytes[0x3C]);
         bytes[pe_at] = 'N';
         bytes[pe_at + 1] = 'E';
         return bytes;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir / "damaged.exe";
    WriteFile(path, c.bytes);
    ASSERT_TRUE(SetLocalWriteTime(path, kAfternoon));
    EXPECT_EQ(Answer(path), std::string("NO_VERSION_INFO;") + kAfternoonText);
  }
}

}  // namespace
}  // namespace dorvane::testing
