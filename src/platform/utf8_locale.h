// A thread-local switch of the C library's multibyte text to UTF-8, for libraries that store
// names in the locale's encoding: under the C locale they would drop every non-ASCII name.
#pragma once

namespace dorvane {

/// While the object lives, the calling thread's C library locale uses UTF-8 (where the
/// platform converts names through the locale at all); the previous locale comes back when
/// it goes. Other threads are not affected. When no UTF-8 locale exists it changes nothing.
class ScopedUtf8Locale {
 public:
  ScopedUtf8Locale();
  ~ScopedUtf8Locale();
  ScopedUtf8Locale(const ScopedUtf8Locale&) = delete;
  ScopedUtf8Locale& operator=(const ScopedUtf8Locale&) = delete;

 private:
  void* utf8_locale_ = nullptr;
  void* previous_locale_ = nullptr;
};

}  // namespace dorvane
