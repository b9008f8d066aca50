/*
 * Dorvane host contract.
 *
 * Everything a host needs to load the library, create its component objects and drive them:
 * the tagged value record, the component handle, the order of the three operation tables, the
 * memory manager's table and the four exports. Compiles as C99 and as C++.
 *
 * Layout: on 32-bit builds every word is 4 bytes and the layout is byte for byte the host's.
 * On 64-bit builds every word widens to 8 bytes and nothing else moves: the value record stays
 * 48 bytes with its type word at offset 44. Text is UTF-16 code units, never wchar_t.
 *
 * This header is append-only: new entries go at the end of a table, never in between.
 */
#ifndef DORVANE_HOSTAPI_H
#define DORVANE_HOSTAPI_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define DV_STDCALL __stdcall
#define DV_CDECL __cdecl
#else
#define DV_STDCALL
#define DV_CDECL
#endif

#if defined(_WIN32)
#if defined(DORVANE_BUILDING_LIBRARY)
#define DV_EXPORT __declspec(dllexport)
#else
#define DV_EXPORT __declspec(dllimport)
#endif
#else
#define DV_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One UTF-16 code unit. */
typedef uint16_t DvChar16;
/* A one-byte Boolean: 1 true, 0 false. */
typedef uint8_t DvBool;

/* Type codes: the low 12 bits of the value's type word. */
enum {
  hvEmpty = 0,
  hvInt8 = 2,
  hvInt32 = 3,
  hvFloat32 = 4,
  hvFloat64 = 5,
  hvFloat64Alt = 6,
  hvAnsiString = 8,
  hvInterface = 9,
  hvInt32Alt = 10,
  hvUInt8 = 14,
  hvWideString = 22,
  hvBlob = 23
};
#define DV_TYPE_CODE_MASK 0xFFFu

/*
 * The 48-byte tagged value. The data area starts at offset 0: a pointer for text, interface and
 * blob values, an integer, or a float (a double spans the first 8 bytes, which on 32-bit builds
 * include the Length word). Length is the UTF-16 length of a wide-string value.
 *
 * Wide-string text the library reads (every parameter, the cipher key included, and a property
 * value): at most Length units from Pointer, ending early at the first zero unit among them.
 * Nothing past Length units is read, so the block need hold no terminating zero; a Length of 0
 * or less, or a null Pointer, is empty text. Text the library writes has Length set and a zero
 * unit after its last character.
 */
typedef struct THostValue {
  union {
    void* Pointer;
    int32_t Int32;
    int8_t Int8;
    uint8_t UInt8;
    float Float32;
  } Data;
  intptr_t Length;
  uint8_t Reserved[44 - 2 * sizeof(void*)];
  uint32_t TypeWord;
} THostValue;

/*
 * The handle the host holds for one object. A host calls an operation of a table with the
 * address of that table's word; the object sits four words after that address, which is why it
 * is stored three times.
 */
typedef struct TComponentHandle {
  const void* LifecycleTable;
  const void* ExtensionTable;
  const void* LocaleTable;
  void* Reserved;
  void* Object[3];
} TComponentHandle;

/* A table is an array of operation addresses; entry 0 is always null. */
typedef void (*DvTableEntry)(void);

/* Lifecycle table: reached through the handle's own address. */
enum {
  DV_LIFECYCLE_ATTACH_HOST = 1,
  DV_LIFECYCLE_ASSIGN_MEMORY_MANAGER = 2,
  DV_LIFECYCLE_REPORT_NUMBER = 3,
  DV_LIFECYCLE_DETACH_HOST = 4,
  DV_LIFECYCLE_ENTRIES = 5
};
typedef DvBool(DV_STDCALL* DvAttachHostOp)(void* view, void* connection);
typedef DvBool(DV_STDCALL* DvAssignMemoryManagerOp)(void* view, void* memory_manager);
typedef int32_t(DV_STDCALL* DvReportNumberOp)(void* view);
typedef void(DV_STDCALL* DvDetachHostOp)(void* view);

/* Extension table: reached through the handle's address plus one word. */
enum {
  DV_EXTENSION_QUERY_EXTENSION_NAME = 1,
  DV_EXTENSION_COUNT_PROPERTIES = 2,
  DV_EXTENSION_LOOKUP_PROPERTY = 3,
  DV_EXTENSION_PROPERTY_NAME_AT = 4,
  DV_EXTENSION_READ_PROPERTY_VALUE = 5,
  DV_EXTENSION_WRITE_PROPERTY_VALUE = 6,
  DV_EXTENSION_PROPERTY_CAN_READ = 7,
  DV_EXTENSION_PROPERTY_CAN_WRITE = 8,
  DV_EXTENSION_COUNT_METHODS = 9,
  DV_EXTENSION_LOOKUP_METHOD = 10,
  DV_EXTENSION_METHOD_NAME_AT = 11,
  DV_EXTENSION_COUNT_PARAMETERS = 12,
  DV_EXTENSION_PARAMETER_DEFAULT = 13,
  DV_EXTENSION_METHOD_RETURNS_VALUE = 14,
  DV_EXTENSION_INVOKE_AS_PROCEDURE = 15,
  DV_EXTENSION_INVOKE_AS_FUNCTION = 16,
  DV_EXTENSION_ENTRIES = 17
};
typedef DvBool(DV_STDCALL* DvQueryExtensionNameOp)(void* view, const DvChar16** name);
typedef int32_t(DV_STDCALL* DvCountOp)(void* view);
typedef int32_t(DV_STDCALL* DvLookupOp)(void* view, const DvChar16* name);
typedef const DvChar16*(DV_STDCALL* DvNameAtOp)(void* view, int32_t index, int32_t which);
typedef DvBool(DV_STDCALL* DvPropertyValueOp)(void* view, int32_t index, THostValue* value);
typedef DvBool(DV_STDCALL* DvFlagOp)(void* view, int32_t index);
typedef int32_t(DV_STDCALL* DvCountParametersOp)(void* view, int32_t method);
typedef DvBool(DV_STDCALL* DvParameterDefaultOp)(void* view, int32_t method, int32_t parameter,
                                                 THostValue* value);
typedef DvBool(DV_STDCALL* DvInvokeAsProcedureOp)(void* view, int32_t method, THostValue* params,
                                                  int32_t count);
typedef DvBool(DV_STDCALL* DvInvokeAsFunctionOp)(void* view, int32_t method, THostValue* result,
                                                 THostValue* params, int32_t count);

/* Locale table: reached through the handle's address plus two words. */
enum { DV_LOCALE_APPLY_LOCALE = 1, DV_LOCALE_ENTRIES = 2 };
typedef void(DV_STDCALL* DvApplyLocaleOp)(void* view, const DvChar16* locale);

/*
 * The host memory manager: an object whose first word points at its table. The library calls
 * entries 1 and 2 only, always with the address of a value's pointer field as the slot.
 */
enum { DV_MEMORY_ALLOCATE_BLOCK = 1, DV_MEMORY_FREE_BLOCK = 2, DV_MEMORY_ENTRIES = 3 };
typedef DvBool(DV_STDCALL* DvAllocateBlockOp)(void* memory_manager, void** slot, uint32_t size);
typedef void(DV_STDCALL* DvFreeBlockOp)(void* memory_manager, void** slot);
typedef struct THostMemoryManager {
  const DvTableEntry* Table;
} THostMemoryManager;

/* The exports. */
typedef const DvChar16*(DV_CDECL* DvGetClassNamesFn)(void);
typedef int32_t(DV_CDECL* DvGetClassObjectFn)(const DvChar16* class_name,
                                              TComponentHandle** handle);
typedef int32_t(DV_CDECL* DvDestroyObjectFn)(TComponentHandle** handle);
typedef const DvChar16*(DV_CDECL* DvGetLastErrorTextFn)(void);

/* The class names, joined by "|"; owned by the library. */
DV_EXPORT const DvChar16* DV_CDECL GetClassNames(void);
/* Creates an object of the named class; 1 and the handle stored, or 0 and *handle untouched. */
DV_EXPORT int32_t DV_CDECL GetClassObject(const DvChar16* class_name, TComponentHandle** handle);
/* Destroys the object and frees the handle; *handle is not cleared. Always 0. */
DV_EXPORT int32_t DV_CDECL DestroyObject(TComponentHandle** handle);
/* The error text of the calling thread's last failed call; empty after a success. */
DV_EXPORT const DvChar16* DV_CDECL GetLastErrorText(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#if defined(__cplusplus)
#define DV_STATIC_ASSERT(cond, name) static_assert(cond, #name)
#else
/* C99 has no static assertion: a negative array size fails the build instead. */
#define DV_STATIC_ASSERT(cond, name) typedef char dv_assert_##name[(cond) ? 1 : -1]
#endif
DV_STATIC_ASSERT(sizeof(THostValue) == 48, value_is_48_bytes);
DV_STATIC_ASSERT(offsetof(THostValue, Data) == 0, data_at_0);
DV_STATIC_ASSERT(offsetof(THostValue, Length) == sizeof(void*), length_one_word_in);
DV_STATIC_ASSERT(offsetof(THostValue, TypeWord) == 44, type_word_at_44);
DV_STATIC_ASSERT(sizeof(TComponentHandle) == 7 * sizeof(void*), handle_is_7_words);
DV_STATIC_ASSERT(offsetof(TComponentHandle, Object) == 4 * sizeof(void*), object_at_word_4);

#endif /* DORVANE_HOSTAPI_H */
