// GetGUID: a new random GUID in its braced text form.
#include "component/files_methods.h"
#include "platform/error.h"
#include "platform/guid.h"

namespace dorvane {

namespace {

/// A fresh GUID, or the all-zero one when the generator fails: GetGUID reports no failure of
/// its own, and a zero GUID cannot be mistaken for a generated one.
Guid NewGuidOrNil() {
  try {
    return NewGuid();
  } catch (const Error&) {
    return Guid{};
  }
}

}  // namespace

std::u16string GetGUID() {
  return GuidText(NewGuidOrNil());
}

}  // namespace dorvane
