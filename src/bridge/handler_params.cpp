/*
 * Each reader first checks the position through ParamAt and turns a null answer into empty text or
 * an empty path, so a handler cannot tell a parameter that was not passed from an empty one. Then
 * it takes the value's wide text and converts it for its purpose. Results go the other way,
 * through the object's memory manager.
 */
#include "bridge/handler_params.h"

#include "bridge/host_user_object.h"
#include "bridge/host_value.h"
#include "platform/error.h"
#include "platform/text.h"

namespace dorvane {

const THostValue* ParamAt(const THostValue* params, int32_t count, int32_t index) {
  if (params == nullptr || index < 0 || index >= count) return nullptr;
  return params + index;
}

std::string TextParam(const THostValue* params, int32_t count, int32_t index) {
  const THostValue* value = ParamAt(params, count, index);
  if (value == nullptr) return {};
  return ToAnsi(ValueAsWideString(*value));
}

NativePath PathParam(const THostValue* params, int32_t count, int32_t index) {
  const THostValue* value = ParamAt(params, count, index);
  if (value == nullptr) return {};
  return NativePath::FromHostText(ValueAsWideString(*value));
}

std::string AnsiPathParam(const THostValue* params, int32_t count, int32_t index) {
  const THostValue* value = ParamAt(params, count, index);
  if (value == nullptr) return {};
  const std::u16string path = ValueAsWideString(*value);
  if (std::optional<std::string> exact = ToAnsiExact(path)) return *std::move(exact);
  // The error carries wide text, because the characters that made the conversion fail could not be
  // shown exactly in an 8-bit message.
  throw WideTextError(u"Cannot use the path \"" + path + u"\": code page " +
                      FromAnsi(CodePageName()) + u" (" + FromAnsi(CodePageOrigin()) +
                      u") has no exact form of some of its characters");
}

void SetResultText(THostUserObject& object, THostValue& result, std::u16string_view text) {
  if (!object.SetWideStringValue(result, text)) throw Error("Out of memory");
}

}  // namespace dorvane
