/*
 * Creates GUIDs and writes them as text through COM, copying field by field between the portable
 * Guid and the system's GUID. A failed call throws an Error with the system's message.
 */
#include "platform/guid.h"

#include <objbase.h>
#include <windows.h>

#include <cstring>

#include "platform/error.h"

namespace dorvane {
namespace {

static_assert(sizeof(GUID) == sizeof(Guid), "Guid has the layout of the system's GUID");

GUID ToSystem(const Guid& guid) {
  GUID system;
  system.Data1 = guid.Data1;
  system.Data2 = guid.Data2;
  system.Data3 = guid.Data3;
  std::memcpy(system.Data4, guid.Data4, sizeof system.Data4);
  return system;
}

// The text StringFromCLSID allocated, released with CoTaskMemFree.
struct TaskText {
  LPOLESTR text = nullptr;
  TaskText() = default;
  TaskText(const TaskText&) = delete;
  TaskText& operator=(const TaskText&) = delete;
  // Runs when GuidText throws as well. CoTaskMemFree accepts null, so a text that was never
  // allocated needs no test.
  ~TaskText() { CoTaskMemFree(text); }
};

}  // namespace

Guid NewGuid() {
  GUID system{};
  const HRESULT result = CoCreateGuid(&system);
  if (FAILED(result)) throw Error("Cannot generate a GUID. " + SystemErrorText(result));
  Guid guid;
  guid.Data1 = system.Data1;
  guid.Data2 = system.Data2;
  guid.Data3 = system.Data3;
  std::memcpy(guid.Data4, system.Data4, sizeof guid.Data4);
  return guid;
}

std::u16string GuidText(const Guid& guid) {
  const GUID system = ToSystem(guid);
  TaskText owned;
  const HRESULT result = StringFromCLSID(system, &owned.text);
  if (FAILED(result) || owned.text == nullptr) {
    throw Error("Cannot write a GUID as text. " + SystemErrorText(result));
  }
  static_assert(sizeof(*owned.text) == sizeof(char16_t), "OLE text is UTF-16");
  // The text is copied before owned releases it. It comes with braces and hyphens, 38 characters
  // in all.
  return std::u16string(reinterpret_cast<const char16_t*>(owned.text));
}

}  // namespace dorvane
