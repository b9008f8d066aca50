// The library's exports: one-line forwarders into the bridge, each run through the guard.
#include "bridge/exports.h"

#include <memory>
#include <string_view>

#include "bridge/boundary_guard.h"
#include "bridge/call_progress.h"
#include "bridge/host_user_object.h"
#include "bridge/interface_tables.h"
#include "bridge/registry.h"
#include "platform/error.h"
#include "platform/text.h"

namespace dorvane {
namespace {

const char16_t kEmptyText[] = u"";

std::u16string_view TextOf(const DvChar16* text) {
  if (text == nullptr) return {};
  return std::u16string_view(reinterpret_cast<const char16_t*>(text));
}

TComponentHandle* NewHandle(THostUserObject* object) {
  auto* handle = new TComponentHandle{};
  handle->LifecycleTable = LifecycleTable();
  handle->ExtensionTable = ExtensionTable();
  handle->LocaleTable = LocaleTable();
  handle->Reserved = nullptr;
  for (void*& word : handle->Object) word = object;
  return handle;
}

int32_t CreateObject(const DvChar16* class_name, TComponentHandle** handle) {
  if (handle == nullptr) throw Error("No variable for the component handle");
  const std::u16string_view name = TextOf(class_name);
  for (const auto& reg : Registry().Items) {
    if (reg->ClassName != name) continue;
    // Only the first class of a name is ever created; a failing constructor ends the walk.
    std::unique_ptr<THostUserObject> object = reg->Creator();
    if (!object) return 0;
    *handle = NewHandle(object.get());
    object->ClassReg = reg.get();
    object.release();
    return 1;
  }
  // Not a failure of the library, but the host can still read why nothing was made.
  throw Error("No class is registered under the name \"" + ToAnsi(name) + "\"");
}

void DestroyHandle(TComponentHandle** handle) {
  if (handle == nullptr || *handle == nullptr) return;
  std::unique_ptr<TComponentHandle> owned(*handle);  // freed even when the destructor fails
  delete static_cast<THostUserObject*>(owned->Object[0]);
}

}  // namespace

void InitBridge() {
  InitInterfaceTables();
  InitRegistry();
}

void FreeBridge() {
  FreeRegistry();
}

}  // namespace dorvane

using dorvane::Guarded;

extern "C" {

DV_EXPORT const DvChar16* DV_CDECL GetClassNames(void) {
  return Guarded<const DvChar16*>(reinterpret_cast<const DvChar16*>(dorvane::kEmptyText), [] {
    return reinterpret_cast<const DvChar16*>(dorvane::Registry().Names().c_str());
  });
}

DV_EXPORT int32_t DV_CDECL GetClassObject(const DvChar16* class_name, TComponentHandle** handle) {
  return Guarded<int32_t>(0, [&] { return dorvane::CreateObject(class_name, handle); });
}

DV_EXPORT int32_t DV_CDECL DestroyObject(TComponentHandle** handle) {
  return Guarded<int32_t>(0, [&] {
    dorvane::DestroyHandle(handle);
    return 0;
  });
}

DV_EXPORT const DvChar16* DV_CDECL GetLastErrorText(void) {
  return reinterpret_cast<const DvChar16*>(dorvane::LastErrorText());
}

DV_EXPORT void DV_CDECL SetProgressCallback(DvProgressCallback callback, void* context) {
  dorvane::RegisterProgressCallback(callback, context);
}

}  // extern "C"
