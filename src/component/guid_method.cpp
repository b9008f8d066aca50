// GetGUID: a new random GUID in its braced text form.
#include "bridge/host_user_object.h"
#include "component/handler_params.h"
#include "component/method_handlers.h"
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

bool GetGUIDHandler(THostUserObject& object, THostValue* result, THostValue*, int32_t) {
  if (result == nullptr) throw Error("No value for the result of GetGUID");
  SetResultText(object, *result, GuidText(NewGuidOrNil()));
  return true;
}

}  // namespace dorvane
