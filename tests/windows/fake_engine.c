/*
 * A stand-in for the archive engine's 7z.dll, built in three shapes to test how the library
 * tells a usable engine from a DLL that is not one:
 *   FAKE_CREATE_OBJECT          exports CreateObject, which refuses every class id (E_NOTIMPL)
 *   FAKE_GET_HANDLER_PROPERTY   exports GetHandlerProperty, which knows no property
 * Without either it exports only FakeEngineVersion, so it loads but is no engine at all.
 */
#include <stdint.h>

#define FAKE_E_NOTIMPL ((int32_t)0x80004001L)
#define FAKE_EXPORT __declspec(dllexport)

FAKE_EXPORT int32_t __stdcall FakeEngineVersion(void) {
  return 1;
}

#ifdef FAKE_CREATE_OBJECT
FAKE_EXPORT int32_t __stdcall CreateObject(const void* class_id, const void* interface_id,
                                           void** object) {
  (void)class_id;
  (void)interface_id;
  if (object) *object = 0;
  return FAKE_E_NOTIMPL;
}
#endif

#ifdef FAKE_GET_HANDLER_PROPERTY
FAKE_EXPORT int32_t __stdcall GetHandlerProperty(uint32_t property_id, void* value) {
  (void)property_id;
  (void)value;
  return FAKE_E_NOTIMPL;
}
#endif
