#include "platform/utf8_locale.h"

namespace dorvane {

// Windows libraries keep names as UTF-16 and never lose them to the locale: nothing to switch.
ScopedUtf8Locale::ScopedUtf8Locale() = default;
ScopedUtf8Locale::~ScopedUtf8Locale() = default;

}  // namespace dorvane
