// The command-line host's own text conversion: what a user types reaches the library as the
// characters typed, and a broken byte as U+FFFD, never as another character.
#include <gtest/gtest.h>

#include "component_client.h"

namespace dorvane::host {
namespace {

TEST(HostTextTest, BrokenUtf8BecomesReplacementCharacters) {
  EXPECT_EQ(Utf16("\xC3\x28"), u"\uFFFD(");                       // once U+00E8
  EXPECT_EQ(Utf16(std::string("\xC0\x80", 2)), u"\uFFFD\uFFFD");  // once U+0000
  EXPECT_EQ(Utf16("caf\xC3\xA9 \xF0\x9F\x98\x80"), u"café 😀");
}

TEST(HostTextTest, LoneSurrogateIsNotWrittenAsUtf8OfIt) {
  const std::u16string lone = {u'x', 0xDC00};
  EXPECT_EQ(Utf8(lone), "x\xEF\xBF\xBD");
  EXPECT_EQ(Utf8(u"café 😀"), "caf\xC3\xA9 \xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace dorvane::host
