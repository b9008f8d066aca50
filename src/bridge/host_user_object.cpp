/*
 * Passes each value operation on with the object's own MemoryManager, which must be assigned
 * before a block is allocated or freed.
 */
#include "bridge/host_user_object.h"

#include "bridge/host_value.h"

namespace dorvane {

void THostUserObject::ClearValue(THostValue& value) {
  ClearHostValue(MemoryManager, value);
}

bool THostUserObject::SetWideStringValue(THostValue& value, std::u16string_view text) {
  return StoreWideString(MemoryManager, value, text);
}

void THostUserObject::SetIntegerValue(THostValue& value, int32_t number) {
  StoreInteger(MemoryManager, value, number);
}

}  // namespace dorvane
