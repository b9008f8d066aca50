#include "platform/name_compare.h"

#include <windows.h>

#include <climits>

namespace dorvane {
namespace {

const wchar_t* Units(std::u16string_view text) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");
  return reinterpret_cast<const wchar_t*>(text.data());
}

}  // namespace

// The user's locale decides equality, with letter case significant and no other options.
bool NamesMatch(std::u16string_view a, std::u16string_view b) {
  if (a.size() > INT_MAX || b.size() > INT_MAX) return false;
  if (a.empty() || b.empty()) return a.empty() && b.empty();
  return CompareStringW(LOCALE_USER_DEFAULT, 0, Units(a), static_cast<int>(a.size()), Units(b),
                        static_cast<int>(b.size())) == CSTR_EQUAL;
}

}  // namespace dorvane
