// The names Windows cannot create, as the extraction sees them: one stored path part each.
#include "archive/windows_item_names.h"

#include <gtest/gtest.h>

namespace dorvane {
namespace {

// A device name is recognised in any letter case and by what stands before the first dot:
// "Prn.tar.gz" is refused for "Prn", and "nul .txt" although a space follows the stem. A
// superscript one counts as a digit after "com". The last two rows hold half a surrogate pair,
// which has no valid text form. Reasons are compared word for word, so rewording one in the
// library breaks this table.
TEST(WindowsNameProblemTest, RefusesWhatWindowsReadsAsSomethingElse) {
  const struct {
    std::u16string part;
    const char* reason;
  } refused[] = {
      {u"CON", "a Windows device name"},
      {u"con", "a Windows device name"},
      {u"NUL.txt", "a Windows device name"},
      {u"aux.c", "a Windows device name"},
      {u"Prn.tar.gz", "a Windows device name"},
      {u"COM1", "a Windows device name"},
      {u"lpt9.log", "a Windows device name"},
      {u"COM0", "a Windows device name"},
      {u"com\u00B9", "a Windows device name"},
      {u"nul .txt", "a Windows device name"},
      {u"CONOUT$", "a Windows device name"},
      {u"trailing.", "a name ending in a dot or a space"},
      {u"space ", "a name ending in a dot or a space"},
      {u"...", "a name ending in a dot or a space"},
      {u"file.txt:stream", "a character Windows names cannot hold"},
      {u"c:", "a character Windows names cannot hold"},
      {u"tab\there", "a character Windows names cannot hold"},
      {u"bell\x07", "a character Windows names cannot hold"},
      {u"a<b", "a character Windows names cannot hold"},
      {u"a>b", "a character Windows names cannot hold"},
      {u"say \"hi\"", "a character Windows names cannot hold"},
      {u"pipe|", "a character Windows names cannot hold"},
      {u"what?", "a character Windows names cannot hold"},
      {u"star*", "a character Windows names cannot hold"},
      // The engine's stand-ins: "\" of "..\x" from a zip made on Unix, and ":".
      {u"..\uF05Cx", "a character Windows names cannot hold"},
      {u"a\uF03Ab", "a character Windows names cannot hold"},
      {u"\uF000", "a character Windows names cannot hold"},
      {u"\uF0FF", "a character Windows names cannot hold"},
      {u"lone\xD800", "a name that cannot be represented"},
      {u"\xDC00tail", "a name that cannot be represented"},
  };
  for (const auto& row : refused) {
    // Each UTF-16 unit is narrowed to a char, which is enough for a label in the failure output;
    // the check itself uses the untouched part.
    SCOPED_TRACE(std::string(row.part.begin(), row.part.end()));
    const std::optional<std::string> problem = WindowsNameProblem(row.part);
    // Must stop the test here, since the next line reads the optional's value.
    ASSERT_TRUE(problem);
    EXPECT_EQ(*problem, row.reason);
  }
}

// Near misses of the refusals: two digits after COM, none after LPT, a device name as the
// extension rather than the stem, and a superscript four. U+EFFF and U+F100 sit directly on either
// side of the refused range U+F000 to U+F0FF. The emoji is a complete surrogate pair, so it can be
// represented.
TEST(WindowsNameProblemTest, AcceptsNamesThatOnlyLookLikeThem) {
  for (const std::u16string part :
       {u"x.txt", u"CONSOLE", u"con1", u"COM10", u"LPT", u"nul_", u"my.con", u"AUXILIARY.txt",
        u".hidden", u"a.b.c", u"тест.txt", u"名前", u"\U0001F600.txt", u"\uEFFF", u"\uF100",
        u"com\u2074"}) {
    EXPECT_FALSE(WindowsNameProblem(part)) << std::string(part.begin(), part.end());
  }
}

}  // namespace
}  // namespace dorvane
