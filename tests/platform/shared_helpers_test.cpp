// The helpers every layer shares: the UTF-8 / UTF-16 codec, the wildcard matcher, path parts,
// ASCII case and hexadecimal digits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/hex.h"
#include "platform/path_parts.h"
#include "platform/unicode.h"
#include "platform/wildcard.h"

namespace dorvane {
namespace {

// One decoder input with its expected units and whether bad bytes must be reported. The texts are
// owned strings, so a case built with an explicit length can hold a zero byte.
struct Utf8Case {
  const char* name;
  std::string utf8;
  std::u16string utf16;
  bool invalid;
};

// GoogleTest finds this through argument-dependent lookup and shows the case's name instead of the
// struct's raw bytes.
void PrintTo(const Utf8Case& c, std::ostream* out) {
  *out << c.name;
}

class Utf8DecodeTest : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8DecodeTest, DecodesOrReplacesEachBadByte) {
  bool invalid = false;
  EXPECT_EQ(Utf16FromUtf8(GetParam().utf8, &invalid), GetParam().utf16);
  EXPECT_EQ(invalid, GetParam().invalid);
}

// Bad input gives one U+FFFD for each byte that fits no character, not one for the whole sequence:
// the cut E2 82 gives two, the encoded surrogate ED A0 80 three. In C3 28 only C3 is replaced,
// since 28 is "(" in its own right.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8DecodeTest,
    testing::Values(
        Utf8Case{"Ascii", "abc", u"abc", false},
        Utf8Case{"TwoThreeFourBytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"é€😀", false},
        Utf8Case{"ZeroByte", std::string("a\0b", 3), std::u16string(u"a\0b", 3), false},
        Utf8Case{"LastCodePoint", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", false},
        // A lead byte whose next byte is no continuation: each is itself, not one character.
        Utf8Case{"LeadWithoutContinuation", "\xC3\x28", u"\uFFFD(", true},
        Utf8Case{"OverlongZero", "\xC0\x80", u"\uFFFD\uFFFD", true},
        Utf8Case{"OverlongSlash", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", true},
        Utf8Case{"Surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", true},
        Utf8Case{"BeyondLastCodePoint", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", true},
        Utf8Case{"StrayContinuation", "a\x80z", u"a\uFFFDz", true},
        Utf8Case{"CutAtEnd", "ab\xE2\x82", u"ab\uFFFD\uFFFD", true},
        Utf8Case{"NoLeadByte", "\xFF\xFE", u"\uFFFD\uFFFD", true}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

TEST(Utf8EncodeTest, PairsBecomeOneCodePointAndLoneHalvesAreReplaced) {
  bool invalid = false;
  EXPECT_EQ(Utf8FromUtf16(u"é€😀", &invalid), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_FALSE(invalid);
  // D800 is followed by 'b' instead of a low half, and DC00 has no high half before it, so neither
  // forms a pair.
  const std::u16string lone_halves = {u'a', 0xD800, u'b', 0xDC00};
  // The literal is split because 'b' is a hex digit and would otherwise be read as part of the
  // escape before it. EF BF BD is U+FFFD in UTF-8.
  EXPECT_EQ(Utf8FromUtf16(lone_halves, &invalid),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  EXPECT_TRUE(invalid);
  EXPECT_TRUE(HasUnpairedSurrogate(lone_halves));
  EXPECT_FALSE(HasUnpairedSurrogate(u"é€😀"));
  // The first half of 😀 (D83D DE00) with the text ending where the second should be; the call also
  // shows that the flag may be left out.
  const std::u16string cut_pair = {0xD83D};
  EXPECT_EQ(Utf8FromUtf16(cut_pair), "\xEF\xBF\xBD");
}

TEST(Utf8EncodeTest, EveryScalarValueRoundTrips) {
  // Steps by 1 up to 0x800, which covers the one-byte and two-byte forms in full, then by 97
  // (0x800, 0x861, ...), which samples the three-byte and four-byte forms.
  for (char32_t c = 0; c <= 0x10FFFF; c += (c < 0x800 ? 1 : 97)) {
    // A lone surrogate would come back as U+FFFD and fail the comparison, so these values are left
    // out.
    if (IsSurrogate(c)) continue;
    std::u16string units;
    AppendUtf16(units, c);
    bool invalid = false;
    // ASSERT ends the test at the first value that fails, and the number printed says which one it
    // was.
    ASSERT_EQ(Utf16FromUtf8(Utf8FromUtf16(units), &invalid), units) << static_cast<uint32_t>(c);
    ASSERT_FALSE(invalid);
  }
}

// One mask and text, both in UTF-8, with the answer expected under each of the two case rules.
struct MaskCase {
  const char* name;
  const char* mask;
  const char* text;
  bool exact;        // matches with letters as they stand
  bool either_case;  // matches with ASCII letters in either case
};

void PrintTo(const MaskCase& c, std::ostream* out) {
  *out << c.name;
}

class WildcardTest : public testing::TestWithParam<MaskCase> {};

TEST_P(WildcardTest, MatchesUnderEachCaseRule) {
  const MaskCase& c = GetParam();
  EXPECT_EQ(WildcardMatch(c.mask, c.text, LetterCase::kExact), c.exact);
  EXPECT_EQ(WildcardMatch(c.mask, c.text, LetterCase::kAsciiEither), c.either_case);
  // The UTF-16 form, Windows' native names, follows the same rule.
  const std::u16string mask = Utf16FromUtf8(c.mask), text = Utf16FromUtf8(c.text);
  // Both forms must agree with the same two expected answers, so a row cannot pass in UTF-8 and
  // differ in UTF-16.
  EXPECT_EQ(WildcardMatch(mask, text, LetterCase::kExact), c.exact);
  EXPECT_EQ(WildcardMatch(mask, text, LetterCase::kAsciiEither), c.either_case);
}

// In "*.txt" against "a.txt.txt" the star cannot stop at "a", because text is left over after the
// first ".txt"; it has to grow to "a.txt". É and é differ only in case but are not ASCII, so even
// kAsciiEither tells them apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, WildcardTest,
    testing::Values(MaskCase{"StarMatchesAll", "*", "anything.txt", true, true},
                    MaskCase{"StarMatchesEmpty", "*", "", true, true},
                    MaskCase{"EmptyMaskOnlyEmpty", "", "a", false, false},
                    MaskCase{"QuestionIsOneCharacter", "a?c", "abc", true, true},
                    MaskCase{"QuestionNeedsOne", "a?c", "ac", false, false},
                    MaskCase{"StarBacktracks", "*.txt", "a.txt.txt", true, true},
                    MaskCase{"StarThenLiteral", "a*b*c", "axxbyyc", true, true},
                    MaskCase{"NoMatch", "*.txt", "a.doc", false, false},
                    MaskCase{"CaseDiffers", "*.TXT", "a.txt", false, true},
                    MaskCase{"NonAsciiKeepsCase", "\xC3\x89*", "\xC3\xA9t\xC3\xA9", false, false},
                    // A star in the name is a character; in the mask still a wildcard.
                    MaskCase{"StarInName", "*a", "*ba", true, true}),
    [](const testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

TEST(PathPartsTest, SplitsAtTheCallersSeparators) {
  using Parts = std::vector<std::string_view>;
  // Each separator cuts, so four of them give five parts, with an empty one between the two
  // slashes and another after the last. An empty text still gives one empty part.
  EXPECT_EQ(SplitPath(std::string_view("a//b\\c/"), IsSeparator<char>),
            (Parts{"a", "", "b", "c", ""}));
  EXPECT_EQ(SplitPath(std::string_view(""), IsSeparator<char>), (Parts{""}));
  EXPECT_EQ(SplitPath(std::u16string_view(u"x/y"), IsSeparator<char16_t>),
            (std::vector<std::u16string_view>{u"x", u"y"}));
}

TEST(PathPartsTest, LastPartAndDirectory) {
  EXPECT_EQ(LastPart(std::string_view("dir/sub\\name.rar"), IsSeparator<char>), "name.rar");
  EXPECT_EQ(LastPart(std::string_view("name.rar"), IsSeparator<char>), "name.rar");
  EXPECT_EQ(LastPart(std::string_view("dir/"), IsSeparator<char>), "");
  // The colon is an ordinary character to IsSeparator; only IsSeparatorOrDrive, on the next line,
  // cuts after it.
  EXPECT_EQ(LastPart(std::string_view("c:name.7z"), IsSeparator<char>), "c:name.7z");
  EXPECT_EQ(LastPart(std::string_view("c:name.7z"), IsSeparatorOrDrive<char>), "name.7z");
  // The directory keeps its closing separator, so putting "/tmp/x/" and "file" together gives the
  // path again.
  EXPECT_EQ(DirectoryPart(std::string_view("/tmp/x/file"), IsSeparator<char>), "/tmp/x/");
  EXPECT_EQ(DirectoryPart(std::string_view("file"), IsSeparator<char>), "");
}

TEST(PathPartsTest, JoinAddsOneSeparatorWhereAPartEnds) {
  // Fixes the backslash as the separator to add and counts a drive colon as the end of a part, so
  // neither "dir/" nor "c:" gets one more.
  const auto join = [](const char* directory, const char* name) {
    return JoinedPath(std::string(directory), std::string(name), '\\', IsSeparatorOrDrive<char>);
  };
  EXPECT_EQ(join("dir", "a.txt"), "dir\\a.txt");
  EXPECT_EQ(join("dir/", "a.txt"), "dir/a.txt");
  EXPECT_EQ(join("c:", "a.txt"), "c:a.txt");  // relative to the drive's current directory
  EXPECT_EQ(join("", "a.txt"), "a.txt");
  EXPECT_EQ(
      JoinedPath(std::u16string(u"d"), std::u16string(u"\u00E9"), u'/', IsSeparator<char16_t>),
      u"d/\u00E9");
}

TEST(AsciiTest, OnlyAsciiLettersChangeCase) {
  EXPECT_EQ(AsciiLowered("AbC-\xC3\x89"), "abc-\xC3\x89");
  // '@' and '[' stand right beside A and Z in ASCII, '`' and '{' beside a and z, so a range one
  // character too wide would change one of them.
  EXPECT_EQ(AsciiUppered("abc@[`{"), "ABC@[`{");
  EXPECT_TRUE(EqualsIgnoringAsciiCase(u"Com", u"COM"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase(u"COM1", u"COM"));
  EXPECT_TRUE(EndsWithIgnoringAsciiCase("x.PART1.RAR", ".rar"));
  // The text is shorter than the ending, so the lengths have to be compared before the characters.
  EXPECT_FALSE(EndsWithIgnoringAsciiCase("ar", ".rar"));
}

TEST(HexTest, UpperCaseDigitsWithLeadingZeros) {
  std::string text;
  // The value needs three digits; the width of 4 brings the leading zero.
  AppendHex(text, 0x0A1F, 4);
  EXPECT_EQ(text, "0A1F");
  std::u16string wide;
  const uint8_t bytes[] = {0x00, 0xFF, 0x5C};
  AppendHexBytes(wide, bytes, sizeof bytes);
  EXPECT_EQ(wide, u"00FF5C");
}

}  // namespace
}  // namespace dorvane
