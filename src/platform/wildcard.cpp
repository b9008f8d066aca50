/*
 * Matches a name against a mask in one loop, without recursion. Both overloads go through the
 * Match template, which remembers only the latest star and where in the name its run ends. That is
 * enough, as a later star can absorb whatever an earlier one would have taken.
 */
#include "platform/wildcard.h"

#include <cstddef>

#include "platform/ascii.h"

namespace dorvane {
namespace {

template <class Char>
bool Match(std::basic_string_view<Char> mask, std::basic_string_view<Char> name,
           LetterCase letter_case) {
  const auto same = [letter_case](Char a, Char b) {
    return letter_case == LetterCase::kExact ? a == b : AsciiLower(a) == AsciiLower(b);
  };
  // On a mismatch after a "*", the star takes one character more and matching resumes.
  constexpr size_t kNone = std::basic_string_view<Char>::npos;
  size_t m = 0, n = 0, star = kNone, resume = 0;
  while (n < name.size()) {
    if (m < mask.size() &&
        (mask[m] == Char('?') || (mask[m] != Char('*') && same(mask[m], name[n])))) {
      ++m, ++n;
    } else if (m < mask.size() && mask[m] == Char('*')) {
      star = m++;
      resume = n;
    } else if (star != kNone) {
      // With "a*bc" and "abbc", "c" fails at index 2; the star takes the first "b" and "bc"
      // matches the rest.
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == Char('*')) ++m;
  return m == mask.size();
}

}  // namespace

bool WildcardMatch(std::string_view mask, std::string_view name, LetterCase letter_case) {
  return Match(mask, name, letter_case);
}

bool WildcardMatch(std::u16string_view mask, std::u16string_view name, LetterCase letter_case) {
  return Match(mask, name, letter_case);
}

}  // namespace dorvane
