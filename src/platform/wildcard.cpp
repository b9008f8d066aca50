#include "platform/wildcard.h"

#include <cstddef>

#include "platform/ascii.h"

namespace dorvane {

bool WildcardMatch(std::string_view mask, std::string_view name, LetterCase letter_case) {
  const auto same = [letter_case](char a, char b) {
    return letter_case == LetterCase::kExact ? a == b : AsciiLower(a) == AsciiLower(b);
  };
  // On a mismatch after a "*", the star takes one character more and matching resumes.
  size_t m = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || (mask[m] != '*' && same(mask[m], name[n])))) {
      ++m, ++n;
    } else if (m < mask.size() && mask[m] == '*') {
      star = m++;
      resume = n;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace dorvane
