/*
 * Gives short settings texts to ParseSettingsText and compares the whole resulting map, so an
 * entry too many fails a row just as a missing one does. A second test checks how a setting's name
 * becomes its environment variable and its lower-case key.
 */
#include "platform/settings_file.h"

#include <gtest/gtest.h>

namespace dorvane {
namespace {

using Settings = std::map<std::string, std::string>;

TEST(SettingsFileTest, LinesAndTheirLayout) {
  struct Row {
    const char* name;
    std::string_view text;
    Settings expected;
  };
  // The first '=' ends the name, so "a = b c = d" gives "b c = d". The zero-byte row passes
  // lengths 7 and 3 because a plain literal would end at the zero.
  const Row rows[] = {
      {"plain", "cipher_key = 4A", {{"cipher_key", "4A"}}},
      {"no spaces, tabs", "\tcodepage=CP1251\t", {{"codepage", "CP1251"}}},
      {"name upper-cased in the file", "Cipher_Key = x", {{"cipher_key", "x"}}},
      {"value keeps inner spaces and later '='", "a = b c = d", {{"a", "b c = d"}}},
      {"empty value", "a =", {{"a", ""}}},
      {"later line wins", "a = 1\na = 2", {{"a", "2"}}},
      {"CR LF and CR endings", "a = 1\r\nb = 2\rc = 3", {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
      {"byte order mark",
       "\xEF\xBB\xBF"
       "a = 1",
       {{"a", "1"}}},
      {"comments, blanks, junk", "# a = 1\n; b = 2\n\n   \njunk\n= 3\n", {}},
      {"zero bytes are plain characters",
       std::string_view("a = x\0y", 7),
       {{"a", std::string("x\0y", 3)}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ParseSettingsText(row.text), row.expected);
  }
}

TEST(SettingsFileTest, EnvironmentNames) {
  EXPECT_EQ(SettingEnvironmentName("cipher_key"), "DORVANE_CIPHER_KEY");
  EXPECT_EQ(SettingEnvironmentName("codepage"), "DORVANE_CODEPAGE");
  EXPECT_EQ(SettingKey("CodePage"), "codepage");
}

}  // namespace
}  // namespace dorvane
