#include "component_client.h"

#include <stdexcept>

namespace dorvane::host {
namespace {

// Copies up to the first zero unit, so the caller's string does not depend on how long the library
// keeps its own text. A null pointer gives empty text.
std::u16string TextAt(const DvChar16* text) {
  if (text == nullptr) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(text));
}

// Fn must be the export's exact function type, calling convention included, because the cast from
// an untyped address checks nothing.
template <class Fn>
Fn Required(const LoadedLibrary& library, const char* name) {
  void* address = library.Export(name);
  if (address == nullptr) throw std::runtime_error(std::string("The library has no ") + name);
  return reinterpret_cast<Fn>(address);
}

}  // namespace

Library::Library(const std::string& path) : library_(path) {
  get_class_names = Required<DvGetClassNamesFn>(library_, "GetClassNames");
  get_class_object = Required<DvGetClassObjectFn>(library_, "GetClassObject");
  destroy_object = Required<DvDestroyObjectFn>(library_, "DestroyObject");
  get_last_error_text = Required<DvGetLastErrorTextFn>(library_, "GetLastErrorText");
  set_progress_callback =
      reinterpret_cast<DvSetProgressCallbackFn>(library_.Export("SetProgressCallback"));
}

std::u16string Library::ClassNames() const {
  return TextAt(get_class_names());
}

std::u16string Library::LastError() const {
  return TextAt(get_last_error_text());
}

// The value borrows the text's buffer: the string must outlive it and stay unchanged, so a
// temporary must not be kept this way. Length counts UTF-16 units without the terminating zero, 2
// for u"ru".
THostValue TextValue(const std::u16string& text) {
  THostValue value{};
  value.TypeWord = hvWideString;
  value.Data.Pointer = const_cast<char16_t*>(text.c_str());
  value.Length = static_cast<intptr_t>(text.size());
  return value;
}

THostValue IntValue(int32_t number) {
  THostValue value{};
  value.TypeWord = hvInt32;
  value.Data.Int32 = number;
  return value;
}

Component::Component(Library& library, HostMemory& memory, const std::u16string& class_name)
    : library_(library), memory_(memory) {
  auto* name = reinterpret_cast<const DvChar16*>(class_name.c_str());
  // Both the returned 1 and a non-null handle are required, since everything below works through
  // the handle.
  if (library_.get_class_object(name, &handle_) != 1 || handle_ == nullptr) {
    throw std::runtime_error("The library made no object of class " + Utf8(class_name));
  }
  // The memory manager is assigned before any method can be called, because ReleaseValue gives
  // result memory back to this same manager.
  Lifecycle<DvAttachHostOp>(DV_LIFECYCLE_ATTACH_HOST)(LifecycleView(), nullptr);
  Lifecycle<DvAssignMemoryManagerOp>(DV_LIFECYCLE_ASSIGN_MEMORY_MANAGER)(LifecycleView(),
                                                                         memory_.Manager());
}

Component::~Component() {
  // Detaching goes through the object's own table and so has to come before the object is
  // destroyed. The library must still be loaded, as both calls run its code.
  Lifecycle<DvDetachHostOp>(DV_LIFECYCLE_DETACH_HOST)(LifecycleView());
  library_.destroy_object(&handle_);
}

std::u16string Component::ExtensionName() const {
  // Starts as null so that an operation that sets no name yields empty text.
  const DvChar16* name = nullptr;
  Extension<DvQueryExtensionNameOp>(DV_EXTENSION_QUERY_EXTENSION_NAME)(ExtensionView(), &name);
  return TextAt(name);
}

int32_t Component::CountMethods() const {
  return Extension<DvCountOp>(DV_EXTENSION_COUNT_METHODS)(ExtensionView());
}

// Gives the index the other method operations take; Call treats a negative one as an unknown name.
int32_t Component::LookupMethod(const std::u16string& name) const {
  return Extension<DvLookupOp>(DV_EXTENSION_LOOKUP_METHOD)(
      ExtensionView(), reinterpret_cast<const DvChar16*>(name.c_str()));
}

std::u16string Component::MethodName(int32_t index, int32_t which) const {
  return TextAt(Extension<DvNameAtOp>(DV_EXTENSION_METHOD_NAME_AT)(ExtensionView(), index, which));
}

int32_t Component::CountParameters(int32_t method) const {
  return Extension<DvCountParametersOp>(DV_EXTENSION_COUNT_PARAMETERS)(ExtensionView(), method);
}

bool Component::ParameterDefault(int32_t method, int32_t parameter, THostValue* value) const {
  return Extension<DvParameterDefaultOp>(DV_EXTENSION_PARAMETER_DEFAULT)(ExtensionView(), method,
                                                                         parameter, value);
}

bool Component::MethodReturnsValue(int32_t method) const {
  return Extension<DvFlagOp>(DV_EXTENSION_METHOD_RETURNS_VALUE)(ExtensionView(), method);
}

// A null params goes with a count of 0. Memory the result refers to is the caller's to give back,
// which CallWithValues does through ReleaseValue.
bool Component::InvokeAsFunction(int32_t method, THostValue* result, THostValue* params,
                                 int32_t count) const {
  return Extension<DvInvokeAsFunctionOp>(DV_EXTENSION_INVOKE_AS_FUNCTION)(ExtensionView(), method,
                                                                          result, params, count);
}

bool Component::InvokeAsProcedure(int32_t method, THostValue* params, int32_t count) const {
  return Extension<DvInvokeAsProcedureOp>(DV_EXTENSION_INVOKE_AS_PROCEDURE)(ExtensionView(), method,
                                                                            params, count);
}

int32_t Component::CountProperties() const {
  return Extension<DvCountOp>(DV_EXTENSION_COUNT_PROPERTIES)(ExtensionView());
}

int32_t Component::LookupProperty(const std::u16string& name) const {
  return Extension<DvLookupOp>(DV_EXTENSION_LOOKUP_PROPERTY)(
      ExtensionView(), reinterpret_cast<const DvChar16*>(name.c_str()));
}

std::u16string Component::PropertyName(int32_t index, int32_t which) const {
  return TextAt(
      Extension<DvNameAtOp>(DV_EXTENSION_PROPERTY_NAME_AT)(ExtensionView(), index, which));
}

bool Component::ReadProperty(int32_t index, THostValue* value) const {
  return Extension<DvPropertyValueOp>(DV_EXTENSION_READ_PROPERTY_VALUE)(ExtensionView(), index,
                                                                        value);
}

bool Component::WriteProperty(int32_t index, THostValue* value) const {
  return Extension<DvPropertyValueOp>(DV_EXTENSION_WRITE_PROPERTY_VALUE)(ExtensionView(), index,
                                                                         value);
}

bool Component::PropertyCanRead(int32_t index) const {
  return Extension<DvFlagOp>(DV_EXTENSION_PROPERTY_CAN_READ)(ExtensionView(), index);
}

bool Component::PropertyCanWrite(int32_t index) const {
  return Extension<DvFlagOp>(DV_EXTENSION_PROPERTY_CAN_WRITE)(ExtensionView(), index);
}

CallOutcome Component::Call(const std::u16string& method, const std::vector<std::u16string>& args) {
  const int32_t index = LookupMethod(method);
  if (index < 0) throw std::invalid_argument("Unknown method " + Utf8(method));
  const int32_t count = CountParameters(index);
  // Too many arguments are refused here, before anything is invoked; too few are filled up below.
  if (static_cast<int32_t>(args.size()) > count) {
    throw std::invalid_argument("Too many arguments for " + Utf8(method) + ": it takes " +
                                std::to_string(count));
  }
  std::vector<THostValue> params;
  // The loop variable has to be a reference: TextValue keeps a pointer into the string, and a copy
  // would be gone before the call.
  for (const std::u16string& arg : args) params.push_back(TextValue(arg));
  // Continues where the given arguments end. With 1 argument for 3 parameters, it asks for the
  // defaults of parameters 1 and 2, so params always holds count values.
  for (int32_t i = static_cast<int32_t>(args.size()); i < count; ++i) {
    THostValue value{};
    ParameterDefault(index, i, &value);  // a parameter without a default stays empty
    params.push_back(value);
  }
  return CallWithValues(index, params);
}

CallOutcome Component::CallWithValues(int32_t method, std::vector<THostValue>& params) {
  THostValue result{};
  CallOutcome outcome;
  outcome.ok = InvokeAsFunction(method, &result, params.empty() ? nullptr : params.data(),
                                static_cast<int32_t>(params.size()));
  // Read straight after the failed call, before any other call into the library could replace the
  // text.
  if (!outcome.ok) outcome.error = library_.LastError();
  // The mask strips the other bits of the type word before comparing. Only wide text is copied, up
  // to its first zero unit; a result of another type leaves the outcome's text empty.
  if ((result.TypeWord & DV_TYPE_CODE_MASK) == hvWideString && result.Data.Pointer != nullptr) {
    outcome.text = std::u16string(static_cast<const char16_t*>(result.Data.Pointer));
  }
  // Must follow the copy above, since it frees the buffer the text was read from. It also runs
  // after a failed call.
  ReleaseValue(result);
  return outcome;
}

// Meant for values the library filled in. One made by TextValue must not come here, because its
// pointer belongs to a string and not to the memory manager.
void Component::ReleaseValue(THostValue& value) const {
  switch (value.TypeWord & DV_TYPE_CODE_MASK) {
    case hvAnsiString:
    case hvWideString:
    case hvBlob:
      memory_.Release(value.Data.Pointer);
      break;
    default:
      break;
  }
  // Clears the pointer as well, so the value no longer refers to released memory.
  value = THostValue{};
}

}  // namespace dorvane::host
