#include "platform/name_compare.h"

namespace dorvane {

// An exact comparison of the UTF-16 units keeps names case-sensitive in every script, as the
// user's locale does for these names on Windows.
bool NamesMatch(std::u16string_view a, std::u16string_view b) {
  return a == b;
}

}  // namespace dorvane
