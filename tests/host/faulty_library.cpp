// A minimal library of the host contract whose methods misbehave on purpose, so the host's
// handling of a failed call and of a library that frees foreign memory can be seen.
// Class "TFaulty", extension "Faulty"; methods "Fail" (fails with a text) and "FreeForeign"
// (frees a block the host never allocated). No properties.
#include <cstring>
#include <string>

#include "dorvane/hostapi.h"

namespace {

// State behind one handle. The manager belongs to the host and stays null until
// AssignMemoryManager runs, so FreeForeign needs that call first.
struct FaultyObject {
  THostMemoryManager* memory = nullptr;
};

// Kept per thread and not per object, since GetLastErrorText receives no handle: the text must be
// read on the thread whose call failed.
thread_local std::u16string t_error;
// The position here is the method number that LookupMethod returns and Invoke tests, so reordering
// the names changes what each one does.
const char16_t* const kMethods[] = {u"Fail", u"FreeForeign"};
const DvChar16* Text(const char16_t* text) {
  return reinterpret_cast<const DvChar16*>(text);
}

FaultyObject& ObjectOf(void* view) {
  // A view is the address of one of the handle's table pointers. Four pointers precede the object
  // slots, so from table 0 index 4 reaches Object[0], and from table 1 it reaches Object[1]. That
  // is why GetClassObject stores the same object in all three slots.
  return *static_cast<FaultyObject*>(static_cast<void**>(view)[4]);
}

DvBool DV_STDCALL AttachHost(void*, void*) {
  return 1;
}
DvBool DV_STDCALL AssignMemoryManager(void* view, void* memory) {
  ObjectOf(view).memory = static_cast<THostMemoryManager*>(memory);
  return 1;
}
int32_t DV_STDCALL ReportNumber(void*) {
  return 2000;
}
void DV_STDCALL DetachHost(void*) {}

DvBool DV_STDCALL QueryExtensionName(void*, const DvChar16** name) {
  *name = Text(u"Faulty");
  return 1;
}
int32_t DV_STDCALL NoProperties(void*) {
  return 0;
}
int32_t DV_STDCALL NoSuchProperty(void*, const DvChar16*) {
  return -1;
}
const DvChar16* DV_STDCALL PropertyNameAt(void*, int32_t, int32_t) {
  return Text(u"");
}
DvBool DV_STDCALL PropertyValue(void*, int32_t, THostValue*) {
  return 0;
}
DvBool DV_STDCALL PropertyFlag(void*, int32_t) {
  return 0;
}
int32_t DV_STDCALL CountMethods(void*) {
  return 2;
}
int32_t DV_STDCALL LookupMethod(void*, const DvChar16* name) {
  if (name == nullptr) return -1;
  const std::u16string wanted(reinterpret_cast<const char16_t*>(name));
  for (int32_t i = 0; i < 2; ++i) {
    // The match is exact and case-sensitive: "FreeForeign" gives 1, "freeforeign" gives -1.
    if (wanted == kMethods[i]) return i;
  }
  return -1;
}
const DvChar16* DV_STDCALL MethodNameAt(void*, int32_t index, int32_t) {
  // An index out of range yields an empty text, not a null pointer.
  return Text(index >= 0 && index < 2 ? kMethods[index] : u"");
}
int32_t DV_STDCALL CountParameters(void*, int32_t) {
  return 0;
}
DvBool DV_STDCALL ParameterDefault(void*, int32_t, int32_t, THostValue*) {
  return 0;
}
DvBool DV_STDCALL ReturnsValue(void*, int32_t) {
  return 1;
}

DvBool Invoke(void* view, int32_t method) {
  // Cleared on entry so that a success after a failure does not leave the old text to be read.
  t_error.clear();
  if (method == 0) {
    t_error = u"Disk on fire";
    return 0;
  }
  // A static variable gives a valid address that cannot be a block from the host's allocator.
  static int never_allocated;
  void* slot = &never_allocated;
  auto free_block =
      reinterpret_cast<DvFreeBlockOp>(ObjectOf(view).memory->Table[DV_MEMORY_FREE_BLOCK]);
  // The operation takes the address of the pointer. The method then reports success, so only the
  // host's own bookkeeping can reveal the foreign free.
  free_block(ObjectOf(view).memory, &slot);
  return 1;
}
DvBool DV_STDCALL InvokeAsProcedure(void* view, int32_t method, THostValue*, int32_t) {
  return Invoke(view, method);
}
DvBool DV_STDCALL InvokeAsFunction(void* view, int32_t method, THostValue*, THostValue*, int32_t) {
  return Invoke(view, method);
}
void DV_STDCALL ApplyLocale(void*, const DvChar16*) {}

// Gives functions of different signatures one table type. The caller must cast each entry back to
// its exact signature before calling it.
template <class Op>
DvTableEntry Entry(Op op) {
  return reinterpret_cast<DvTableEntry>(op);
}

const DvTableEntry kLifecycle[] = {nullptr, Entry(&AttachHost), Entry(&AssignMemoryManager),
                                   Entry(&ReportNumber), Entry(&DetachHost)};
// Callers find operations by position, so the order is fixed. PropertyValue and PropertyFlag each
// fill two neighbouring slots, because one refusal serves both.
const DvTableEntry kExtension[] = {nullptr,
                                   Entry(&QueryExtensionName),
                                   Entry(&NoProperties),
                                   Entry(&NoSuchProperty),
                                   Entry(&PropertyNameAt),
                                   Entry(&PropertyValue),
                                   Entry(&PropertyValue),
                                   Entry(&PropertyFlag),
                                   Entry(&PropertyFlag),
                                   Entry(&CountMethods),
                                   Entry(&LookupMethod),
                                   Entry(&MethodNameAt),
                                   Entry(&CountParameters),
                                   Entry(&ParameterDefault),
                                   Entry(&ReturnsValue),
                                   Entry(&InvokeAsProcedure),
                                   Entry(&InvokeAsFunction)};
const DvTableEntry kLocale[] = {nullptr, Entry(&ApplyLocale)};

}  // namespace

extern "C" {

DV_EXPORT const DvChar16* DV_CDECL GetClassNames(void) {
  return Text(u"TFaulty");
}

// On success the caller owns the handle and gives it back through DestroyObject. On a null or
// unknown name the result is 0 and *handle is not written.
DV_EXPORT int32_t DV_CDECL GetClassObject(const DvChar16* name, TComponentHandle** handle) {
  if (name == nullptr || std::u16string(reinterpret_cast<const char16_t*>(name)) != u"TFaulty") {
    return 0;
  }
  auto* object = new FaultyObject;
  *handle =
      new TComponentHandle{kLifecycle, kExtension, kLocale, nullptr, {object, object, object}};
  return 1;
}

DV_EXPORT int32_t DV_CDECL DestroyObject(TComponentHandle** handle) {
  if (handle != nullptr && *handle != nullptr) {
    // All three slots hold the same pointer, so it is deleted once, and before the handle it is
    // read from.
    delete static_cast<FaultyObject*>((*handle)->Object[0]);
    delete *handle;
  }
  return 0;
}

// The pointer leads into this thread's string and is good only until the next Invoke on the thread
// changes it.
DV_EXPORT const DvChar16* DV_CDECL GetLastErrorText(void) {
  return reinterpret_cast<const DvChar16*>(t_error.c_str());
}

}  // extern "C"
