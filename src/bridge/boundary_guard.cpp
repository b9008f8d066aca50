#include "bridge/boundary_guard.h"

#include <new>

#include "platform/error.h"
#include "platform/text.h"

namespace dorvane {
namespace {

thread_local std::u16string t_last_error;

std::u16string TextOfCurrentException() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return u"Out of memory";
  } catch (const std::exception& e) {
    return FromAnsi(e.what());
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
