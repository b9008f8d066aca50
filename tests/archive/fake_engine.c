/* Stand-ins for the engine library that lack what the loader requires. Which exports a build
   has is chosen by FAKE_ENGINE_LEVEL: 0 none of the engine's, 1 CreateObject only, 2 every
   required export but an interface type of 1 (an IUnknown with a virtual destructor). */
#include <stdint.h>
#include <string.h>

#if defined(_WIN32)
/* The engine's exports are stdcall on Windows; the build gives them undecorated names. */
#define EXPORT __declspec(dllexport)
#define CALL __stdcall
#else
#define EXPORT __attribute__((visibility("default")))
#define CALL
#endif

EXPORT int FakeEngineLevel(void) {
  return FAKE_ENGINE_LEVEL;
}

#if FAKE_ENGINE_LEVEL >= 1
EXPORT int32_t CALL CreateObject(const void* clsid, const void* iid, void** out) {
  (void)clsid;
  (void)iid;
  *out = 0;
  return (int32_t)0x80040111;
}
#endif

#if FAKE_ENGINE_LEVEL >= 2
struct Variant {
  uint16_t vt, r1, r2, r3;
  uint64_t value;
};
EXPORT int32_t CALL GetHandlerProperty(uint32_t id, struct Variant* value) {
  (void)id;
  memset(value, 0, sizeof *value);
  return 0;
}
EXPORT int32_t CALL GetModuleProp(uint32_t id, struct Variant* value) {
  memset(value, 0, sizeof *value);
  value->vt = 19; /* VT_UI4 */
  value->value = id == 0 ? 1 : 0x100002;
  return 0;
}
EXPORT void* CALL SysAllocString(const void* text) {
  (void)text;
  return 0;
}
EXPORT void CALL SysFreeString(void* text) {
  (void)text;
}
EXPORT int32_t CALL VariantClear(struct Variant* value) {
  memset(value, 0, sizeof *value);
  return 0;
}
#endif
