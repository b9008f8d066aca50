#include "platform/utf8_locale.h"

#include <locale.h>

#include <initializer_list>

namespace dorvane {
namespace {

locale_t NewUtf8Locale() {
  // C.UTF-8 is built into current C libraries; the others cover older systems.
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (locale_t locale = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0))) return locale;
  }
  return static_cast<locale_t>(0);
}

/// Made once: archive readers switch for every item, and making a locale costs far more than
/// switching to it. It is immutable, so all threads share it.
locale_t Utf8Locale() {
  static const locale_t locale = NewUtf8Locale();
  return locale;
}

}  // namespace

ScopedUtf8Locale::ScopedUtf8Locale() {
  locale_t utf8 = Utf8Locale();
  if (utf8 == static_cast<locale_t>(0)) return;
  utf8_locale_ = utf8;
  previous_locale_ = uselocale(utf8);
}

ScopedUtf8Locale::~ScopedUtf8Locale() {
  if (utf8_locale_ == nullptr) return;
  uselocale(static_cast<locale_t>(previous_locale_));
}

}  // namespace dorvane
