// Comparison of registered method and property names with the name a host asks for.
#pragma once

#include <string_view>

namespace dorvane {

/// True when the two names are equal under the user's default locale, case-sensitively.
bool NamesMatch(std::u16string_view a, std::u16string_view b);

}  // namespace dorvane
