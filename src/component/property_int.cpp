// PropertyInt: a read-write integer kept per object.
#include "bridge/host_value.h"
#include "component/files_class.h"
#include "component/method_handlers.h"
#include "platform/error.h"

namespace dorvane {

// Reads or writes the object's integer through the one value slot. A null slot raises Error and an
// object of another class makes the reference cast throw, both before the field is touched.
bool PropertyIntHandler(THostUserObject& object, THostValue* value, bool get) {
  if (value == nullptr) throw Error("No value for PropertyInt");
  auto& files = dynamic_cast<TFilesClass&>(object);
  if (get) {
    files.SetIntegerValue(*value, files.PropertyValue);
  } else {
    files.PropertyValue = ValueAsInteger(*value);
  }
  return true;
}

}  // namespace dorvane
