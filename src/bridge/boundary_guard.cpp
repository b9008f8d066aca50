#include "bridge/boundary_guard.h"

#include <new>

#include "platform/error.h"
#include "platform/text.h"
#include "platform/unicode.h"

namespace dorvane {
namespace {

thread_local std::u16string t_last_error;

/// An error's 8-bit text for the host. When the code page itself cannot be used (the error
/// may say just that), the text is taken as UTF-8 rather than lost.
std::u16string HostText(const char* text) {
  try {
    return FromAnsi(text);
  } catch (const std::exception&) {
    return Utf16FromUtf8(text);
  }
}

std::u16string TextOfCurrentException() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return u"Out of memory";
  } catch (const WideTextError& e) {
    return e.wide_text();
  } catch (const std::exception& e) {
    return HostText(e.what());
  } catch (...) {
    return u"Unknown error";
  }
}

}  // namespace

void RecordCurrentException() noexcept {
  try {
    t_last_error = TextOfCurrentException();
  } catch (...) {
    // Converting the text failed (out of memory): keep a text that needs no allocation.
    t_last_error.clear();
  }
}

void ClearLastError() noexcept {
  t_last_error.clear();
}

const char16_t* LastErrorText() noexcept {
  return t_last_error.c_str();
}

}  // namespace dorvane
