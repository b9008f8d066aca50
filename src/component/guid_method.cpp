// GetGUID: a new random GUID in its braced text form.
#include "bridge/host_user_object.h"
#include "component/method_handlers.h"
#include "platform/error.h"
#include "platform/guid.h"

namespace dorvane {

bool GetGUIDHandler(THostUserObject& object, THostValue* result, THostValue*, int32_t) {
  if (result == nullptr) throw Error("No value for the result of GetGUID");
  object.SetWideStringValue(*result, GuidText(NewGuid()));
  return true;
}

}  // namespace dorvane
