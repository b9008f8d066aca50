// The integer syntax of host text, case by case.
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <ostream>
#include <string>

#include "bridge/integer_text.h"

namespace dorvane {
namespace {

struct IntegerCase {
  const char* text;
  int32_t expected;
};

void PrintTo(const IntegerCase& c, std::ostream* out) {
  *out << '"' << c.text << "\" gives " << c.expected;
}

/// The case's text spelt as a test name: runs of letters and digits as they are, every other
/// byte by a word, joined by "_" ("$1F" is Dollar_1F, "" is Empty).
std::string CaseName(const ::testing::TestParamInfo<IntegerCase>& info) {
  std::string name;
  bool in_word = false;
  for (const char* p = info.param.text; *p != '\0'; ++p) {
    const unsigned char byte = static_cast<unsigned char>(*p);
    const bool alphanumeric = byte < 0x80 && std::isalnum(byte);
    if (!name.empty() && !(alphanumeric && in_word)) name += '_';
    in_word = alphanumeric;
    switch (byte) {
      case ' ':
        name += "Space";
        break;
      case '\t':
        name += "Tab";
        break;
      case '+':
        name += "Plus";
        break;
      case '-':
        name += "Minus";
        break;
      case '$':
        name += "Dollar";
        break;
      case '.':
        name += "Dot";
        break;
      default:
        if (alphanumeric) {
          name += *p;
        } else {
          char hex[8];
          std::snprintf(hex, sizeof hex, "Byte%02X", byte);
          name += hex;
        }
    }
  }
  return name.empty() ? "Empty" : name;
}

class ParseHostIntegerTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(ParseHostIntegerTest, ParsesOrGivesZero) {
  EXPECT_EQ(ParseHostInteger(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseHostIntegerTest,
    ::testing::Values(
        // Decimal, with leading spaces and one sign.
        IntegerCase{"42", 42}, IntegerCase{"  42", 42}, IntegerCase{"+7", 7}, IntegerCase{"-7", -7},
        IntegerCase{"007", 7}, IntegerCase{"0", 0}, IntegerCase{"2147483647", INT32_MAX},
        IntegerCase{"-2147483648", INT32_MIN}, IntegerCase{"00000000000000000000012", 12},
        // Decimal out of range.
        IntegerCase{"2147483648", 0}, IntegerCase{"-2147483649", 0},
        IntegerCase{"99999999999999999999", 0},
        // Hexadecimal under every prefix, digits of either case, as a 32-bit pattern.
        IntegerCase{"$1f", 31}, IntegerCase{"$1F", 31}, IntegerCase{"0x1F", 31},
        IntegerCase{"0X1f", 31}, IntegerCase{"x10", 16}, IntegerCase{"X10", 16},
        IntegerCase{"$FFFFFFFF", -1}, IntegerCase{"-$10", -16}, IntegerCase{"+$10", 16},
        IntegerCase{"$80000000", INT32_MIN}, IntegerCase{"-$80000000", INT32_MIN},
        IntegerCase{"$000000000001", 1}, IntegerCase{"$100000000", 0},
        // Not a number.
        IntegerCase{"", 0}, IntegerCase{" ", 0}, IntegerCase{"+", 0}, IntegerCase{"-", 0},
        IntegerCase{"$", 0}, IntegerCase{"0x", 0}, IntegerCase{"-x", 0}, IntegerCase{"42 ", 0},
        IntegerCase{"- 7", 0}, IntegerCase{"+-7", 0}, IntegerCase{"--7", 0}, IntegerCase{"\t5", 0},
        IntegerCase{"1e3", 0}, IntegerCase{"1.5", 0}, IntegerCase{"abc", 0}, IntegerCase{"$1g", 0},
        IntegerCase{"0x-1", 0}, IntegerCase{"$ 1", 0}, IntegerCase{"0$1", 0},
        IntegerCase{"\xD9\xA3", 0}),  // a non-ASCII digit
    CaseName);

}  // namespace
}  // namespace dorvane
