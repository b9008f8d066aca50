/*
 * Implements the operations a host calls through the lifecycle, extension and locale tables of a
 * component handle. Each operation receives a view, which ObjectOfView turns into the component
 * object; ClassOf then leads to the class registration that holds names, defaults and handlers.
 * The work runs inside Guarded or GuardedVoid, so helpers here report trouble by throwing and the
 * operation answers its failure value. InitInterfaceTables has to run before a host calls through
 * a handle, since the handles point at these shared arrays and hold no copy.
 */
#include "bridge/interface_tables.h"

#include <cstring>
#include <string>
#include <string_view>

#include "bridge/boundary_guard.h"
#include "bridge/call_progress.h"
#include "bridge/host_user_object.h"
#include "bridge/registry.h"
#include "platform/error.h"
#include "platform/name_compare.h"

namespace dorvane {
namespace {

DvTableEntry g_lifecycle[DV_LIFECYCLE_ENTRIES];
DvTableEntry g_extension[DV_EXTENSION_ENTRIES];
DvTableEntry g_locale[DV_LOCALE_ENTRIES];

const char16_t kEmptyText[] = u"";

// The registration behind a view. CreateObject sets ClassReg only after the constructor has
// returned, so a constructor cannot rely on it.
const TClassReg& ClassOf(void* view) {
  const TClassReg* reg = ObjectOfView(view).ClassReg;
  if (reg == nullptr) throw Error("The object has no registration");
  return *reg;
}

// Hands out the string's own buffer without copying. The string must outlive the host's use of it,
// so pass one held by the registration, not a temporary.
const DvChar16* HostText(const std::u16string& text) {
  return reinterpret_cast<const DvChar16*>(text.c_str());
}

// A null name reads as empty text; any other must end in a zero unit, because its length is found
// by scanning for one.
std::u16string_view NameOf(const DvChar16* name) {
  if (name == nullptr) return {};
  return std::u16string_view(reinterpret_cast<const char16_t*>(name));
}

/// Index of the first entry whose local or English name matches, or -1.
template <class Entries>
int32_t LookupName(const Entries& entries, const DvChar16* name) {
  // Index order decides before the kind of name does: if entry 0 has the English name "Open" and
  // entry 1 the local name "Open", the answer is 0.
  const std::u16string_view wanted = NameOf(name);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (NamesMatch(wanted, entries[i]->LocalName) || NamesMatch(wanted, entries[i]->Name)) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

// An index outside its range is a host fault: the operation answers its failure value and
// the host can read why from GetLastErrorText. Nothing outside the registry is read.
const TPropReg& PropertyOf(void* view, int32_t index) {
  const TPropReg* property = ClassOf(view).PropAt(index);
  if (property == nullptr) {
    throw Error("Property index " + std::to_string(index) + " is out of range");
  }
  return *property;
}

const TMethReg& MethodOf(void* view, int32_t index) {
  const TMethReg* method = ClassOf(view).MethAt(index);
  if (method == nullptr) {
    throw Error("Method index " + std::to_string(index) + " is out of range");
  }
  return *method;
}

// A which of 0 selects the English name; every other number, negative ones included, selects the
// local name.
template <class Entry>
const DvChar16* NameAt(const Entry& entry, int32_t which) {
  return HostText(which == 0 ? entry.Name : entry.LocalName);
}

// Lifecycle table.

DvBool DV_STDCALL AttachHost(void* view, void* connection) {
  return Guarded<DvBool>(0, [&] {
    THostUserObject& object = ObjectOfView(view);
    // Stored before the hook runs, so an override of HostAttached can already use Connection.
    object.Connection = connection;
    return object.HostAttached();
  });
}

DvBool DV_STDCALL AssignMemoryManager(void* view, void* memory_manager) {
  return Guarded<DvBool>(0, [&] {
    THostUserObject& object = ObjectOfView(view);
    object.MemoryManager = memory_manager;
    return object.MemoryManagerAssigned();
  });
}

int32_t DV_STDCALL ReportNumber(void* view) {
  return Guarded<int32_t>(0, [&] { return ObjectOfView(view).NumberForHost(); });
}

// Only notifies the object. The object itself is deleted later, through DestroyObject.
void DV_STDCALL DetachHost(void* view) {
  GuardedVoid([&] { ObjectOfView(view).HostDetached(); });
}

// Extension table.

DvBool DV_STDCALL QueryExtensionName(void* view, const DvChar16** name) {
  return Guarded<DvBool>(0, [&] {
    if (name == nullptr) throw Error("No place for the extension name");
    *name = HostText(ClassOf(view).ExtensionName);
    return true;
  });
}

int32_t DV_STDCALL CountProperties(void* view) {
  return Guarded<int32_t>(0, [&] { return ClassOf(view).PropCount(); });
}

int32_t DV_STDCALL LookupProperty(void* view, const DvChar16* name) {
  // The failure value is -1 because 0 is a valid index; a name not found and a failed lookup look
  // the same in the return value.
  return Guarded<int32_t>(-1, [&] { return LookupName(ClassOf(view).Props, name); });
}

const DvChar16* DV_STDCALL PropertyNameAt(void* view, int32_t index, int32_t which) {
  // On failure the host gets a pointer to static empty text, not null, so it can read the answer
  // without a check.
  return Guarded<const DvChar16*>(reinterpret_cast<const DvChar16*>(kEmptyText),
                                  [&] { return NameAt(PropertyOf(view, index), which); });
}

// One handler serves both directions: get true makes it fill value, false makes it take the new
// setting from value. The handler deals with a null value itself, as IntegerPropertyAdaptor does
// by throwing.
DvBool AccessProperty(void* view, int32_t index, THostValue* value, bool get) {
  return Guarded<DvBool>(0, [&] {
    const TPropReg& property = PropertyOf(view, index);
    return property.Handler(ObjectOfView(view), value, get);
  });
}

DvBool DV_STDCALL ReadPropertyValue(void* view, int32_t index, THostValue* value) {
  return AccessProperty(view, index, value, true);
}

DvBool DV_STDCALL WritePropertyValue(void* view, int32_t index, THostValue* value) {
  return AccessProperty(view, index, value, false);
}

DvBool DV_STDCALL PropertyCanRead(void* view, int32_t index) {
  return Guarded<DvBool>(0, [&] { return PropertyOf(view, index).Readable; });
}

DvBool DV_STDCALL PropertyCanWrite(void* view, int32_t index) {
  return Guarded<DvBool>(0, [&] { return PropertyOf(view, index).Writable; });
}

int32_t DV_STDCALL CountMethods(void* view) {
  return Guarded<int32_t>(0, [&] { return ClassOf(view).MethCount(); });
}

int32_t DV_STDCALL LookupMethod(void* view, const DvChar16* name) {
  return Guarded<int32_t>(-1, [&] { return LookupName(ClassOf(view).Meths, name); });
}

const DvChar16* DV_STDCALL MethodNameAt(void* view, int32_t index, int32_t which) {
  return Guarded<const DvChar16*>(reinterpret_cast<const DvChar16*>(kEmptyText),
                                  [&] { return NameAt(MethodOf(view, index), which); });
}

int32_t DV_STDCALL CountParameters(void* view, int32_t method) {
  return Guarded<int32_t>(0, [&] { return MethodOf(view, method).ParamCount; });
}

DvBool DV_STDCALL ParameterDefault(void* view, int32_t method, int32_t parameter,
                                   THostValue* value) {
  return Guarded<DvBool>(0, [&] {
    const TMethReg& reg = MethodOf(view, method);
    if (value == nullptr) throw Error("No value for the parameter default");
    // The parameter number is compared as given, with no shift. RegisterMethods numbers defaults
    // from 1, so the default of a method's first parameter is registered with 1, although handlers
    // read that parameter at index 0.
    for (const TDefParamValue& item : reg.Defaults.Items) {
      if (item.ParamIndex == parameter) {
        // The whole record, pointer to the library's own text included; what the host's
        // record held before is not released.
        std::memcpy(value, &item.Value, sizeof *value);
        return true;
      }
    }
    // Having no default is not an error: nothing is thrown and the host's record stays untouched.
    return false;
  });
}

DvBool DV_STDCALL MethodReturnsValue(void* view, int32_t method) {
  return Guarded<DvBool>(0, [&] { return MethodOf(view, method).HasResult; });
}

DvBool DV_STDCALL InvokeAsFunction(void* view, int32_t method, THostValue* result,
                                   THostValue* params, int32_t count) {
  return Guarded<DvBool>(0, [&] {
    const TMethReg& reg = MethodOf(view, method);
    // Must be a named local so that it lives until the handler is done. When the handler throws,
    // unwinding destroys it before the guard catches, which lets it tell a failed call from a
    // successful one. The progress keeps a reference to the name, so pass the registration's
    // string.
    const MethodCallScope progress(method, reg.Name);
    return reg.Handler(ObjectOfView(view), result, params, count);
  });
}

/// Frees a scratch result on every way out, so text a handler stored there is not leaked.
class ScratchResult {
 public:
  explicit ScratchResult(THostUserObject& object) : object_(object) {}
  ~ScratchResult() {
    // An exception leaving a destructor would terminate the process, and this one may run while a
    // handler's exception is already unwinding.
    try {
      object_.ClearValue(value_);
    } catch (...) {
      // Only a missing memory manager can fail here, and then nothing was allocated.
    }
  }
  THostValue* get() { return &value_; }

 private:
  THostUserObject& object_;
  // Zeroed from the start, so clearing a result the handler never wrote finds nothing to free.
  THostValue value_{};
};

DvBool DV_STDCALL InvokeAsProcedure(void* view, int32_t method, THostValue* params, int32_t count) {
  return Guarded<DvBool>(0, [&] {
    const TMethReg& reg = MethodOf(view, method);
    THostUserObject& object = ObjectOfView(view);
    // A handler whose result is required throws on a null result, so a procedure call still needs
    // a place for it. Declared before progress, it is destroyed after it: the final report comes
    // first, then the text is freed.
    ScratchResult scratch(object);
    const MethodCallScope progress(method, reg.Name);
    return reg.Handler(object, scratch.get(), params, count);
  });
}

// Locale table.

void DV_STDCALL ApplyLocale(void* view, const DvChar16* locale) {
  GuardedVoid([&] {
    THostUserObject& object = ObjectOfView(view);
    // Copied, so the host's buffer is not needed after the call, and set before LocaleApplied so
    // that the hook sees the new locale.
    object.Locale = std::u16string(NameOf(locale));
    object.LocaleApplied();
  });
}

// Erases the function's type, so the compiler cannot notice an operation placed in the wrong slot.
// InvokeAsFunction takes a result that InvokeAsProcedure lacks; swapping them would still compile
// and break the host's calls.
template <class Op>
DvTableEntry Entry(Op op) {
  return reinterpret_cast<DvTableEntry>(op);
}

}  // namespace

// The view is the address of a table word inside the handle, not the handle's start in every case.
// A view at word 0 reads the object from word 4, a view at word 1 from word 5; that is why
// NewHandle writes the same pointer into each word of Object. Throws on null, so call it inside a
// guard.
THostUserObject& ObjectOfView(void* view) {
  if (view == nullptr) throw Error("No component handle");
  auto* object = static_cast<THostUserObject*>(static_cast<void**>(view)[4]);
  if (object == nullptr) throw Error("No component object");
  return *object;
}

// The slots come from the constants, so the order of these lines is free. The arrays have static
// storage: a slot without a line here stays null, so a new operation needs one.
void InitInterfaceTables() {
  g_lifecycle[0] = nullptr;
  g_lifecycle[DV_LIFECYCLE_ATTACH_HOST] = Entry(&AttachHost);
  g_lifecycle[DV_LIFECYCLE_ASSIGN_MEMORY_MANAGER] = Entry(&AssignMemoryManager);
  g_lifecycle[DV_LIFECYCLE_REPORT_NUMBER] = Entry(&ReportNumber);
  g_lifecycle[DV_LIFECYCLE_DETACH_HOST] = Entry(&DetachHost);

  g_extension[0] = nullptr;
  g_extension[DV_EXTENSION_QUERY_EXTENSION_NAME] = Entry(&QueryExtensionName);
  g_extension[DV_EXTENSION_COUNT_PROPERTIES] = Entry(&CountProperties);
  g_extension[DV_EXTENSION_LOOKUP_PROPERTY] = Entry(&LookupProperty);
  g_extension[DV_EXTENSION_PROPERTY_NAME_AT] = Entry(&PropertyNameAt);
  g_extension[DV_EXTENSION_READ_PROPERTY_VALUE] = Entry(&ReadPropertyValue);
  g_extension[DV_EXTENSION_WRITE_PROPERTY_VALUE] = Entry(&WritePropertyValue);
  g_extension[DV_EXTENSION_PROPERTY_CAN_READ] = Entry(&PropertyCanRead);
  g_extension[DV_EXTENSION_PROPERTY_CAN_WRITE] = Entry(&PropertyCanWrite);
  g_extension[DV_EXTENSION_COUNT_METHODS] = Entry(&CountMethods);
  g_extension[DV_EXTENSION_LOOKUP_METHOD] = Entry(&LookupMethod);
  g_extension[DV_EXTENSION_METHOD_NAME_AT] = Entry(&MethodNameAt);
  g_extension[DV_EXTENSION_COUNT_PARAMETERS] = Entry(&CountParameters);
  g_extension[DV_EXTENSION_PARAMETER_DEFAULT] = Entry(&ParameterDefault);
  g_extension[DV_EXTENSION_METHOD_RETURNS_VALUE] = Entry(&MethodReturnsValue);
  g_extension[DV_EXTENSION_INVOKE_AS_PROCEDURE] = Entry(&InvokeAsProcedure);
  g_extension[DV_EXTENSION_INVOKE_AS_FUNCTION] = Entry(&InvokeAsFunction);

  g_locale[0] = nullptr;
  g_locale[DV_LOCALE_APPLY_LOCALE] = Entry(&ApplyLocale);
}

const DvTableEntry* LifecycleTable() {
  return g_lifecycle;
}
const DvTableEntry* ExtensionTable() {
  return g_extension;
}
const DvTableEntry* LocaleTable() {
  return g_locale;
}

}  // namespace dorvane
