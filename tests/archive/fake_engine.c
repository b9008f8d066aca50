/* Stand-ins for the engine library that lack what the loader requires. Which exports a build
   has is chosen by FAKE_ENGINE_LEVEL: 0 none of the engine's, 1 CreateObject only, 2 every
   required export but an interface type of 1 (an IUnknown with a virtual destructor). */
#include <stdint.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT int FakeEngineLevel(void) { return FAKE_ENGINE_LEVEL; }

#if FAKE_ENGINE_LEVEL >= 1
EXPORT int32_t CreateObject(const void* clsid, const void* iid, void** out) {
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
EXPORT int32_t GetHandlerProperty(uint32_t id, struct Variant* value) {
  (void)id;
  memset(value, 0, sizeof *value);
  return 0;
}
EXPORT int32_t GetModuleProp(uint32_t id, struct Variant* value) {
  memset(value, 0, sizeof *value);
  value->vt = 19; /* VT_UI4 */
  value->value = id == 0 ? 1 : 0x100002;
  return 0;
}
EXPORT void* SysAllocString(const void* text) {
  (void)text;
  return 0;
}
EXPORT void SysFreeString(void* text) { (void)text; }
EXPORT int32_t VariantClear(struct Variant* value) {
  memset(value, 0, sizeof *value);
  return 0;
}
#endif
