/*
 * Dorvane host contract.
 *
 * Everything a host needs to load the library, create its component objects and drive them:
 * the tagged value record, the component handle, the order of the three operation tables, the
 * memory manager's table, the four exports and the optional fifth. Compiles as C99 and as C++.
 *
 * Layout: on 32-bit builds every word is 4 bytes and the layout is byte for byte the host's.
 * On 64-bit builds every word widens to 8 bytes and nothing else moves: the value record stays
 * 48 bytes with its type word at offset 44. Text is UTF-16 code units, never wchar_t.
 *
 * This header is append-only: new entries go at the end of a table, never in between.
 *
 * Order of calls
 *   1. GetClassNames lists the classes ("TFilesClass"); GetClassObject makes an object of one
 *      and stores its handle. Nothing else needs to come first.
 *   2. Through the lifecycle table: AttachHost (the connection is stored, never called), then
 *      AssignMemoryManager. The memory manager must be assigned before any call that writes
 *      text into a value (GetGUID, FileMD5 and FileVers write their result so) or that is
 *      given a value holding text to release; such a call made earlier fails (false) with
 *      "The host memory manager is not assigned".
 *   3. Through the extension table: look methods and properties up by name, ask for their
 *      parameter counts and defaults, and call them. Operations take the index that a count
 *      or lookup gave; any other index fails (false, -1, or empty text) with an error text.
 *   4. DetachHost, then DestroyObject with the address of the variable holding the handle.
 *      The handle is freed; the host's variable is not cleared and must not be used again.
 *   No operation ever raises a C++ exception to the host. A failed one answers false, -1, 0
 *   or empty text, and GetLastErrorText then gives its reason (see below).
 *
 * Who owns which memory
 *   - Text the library hands out from its registry (class names, the extension name, method
 *     and property names, the text inside a parameter default) belongs to the library: the
 *     host never frees it, and it stays valid until the library is unloaded. A default copied
 *     into a host value by ParameterDefault still points at the library's text: the host must
 *     not free that value's block.
 *   - Text the library writes into a host value (a method's result, a property read) is one
 *     block allocated through the host memory manager's AllocateBlock. From then on it belongs
 *     to the host, which frees it through its own manager.
 *   - Before writing a result the library releases what the value held: text or blob blocks
 *     through FreeBlock, an interface through its Release. A result value passed in must
 *     therefore be empty (all zero) or hold something of the host's own that may go.
 *   - Parameter values stay the host's; the library only reads them, within their Length
 *     (see THostValue), and keeps nothing of them after the call.
 *   - The handle and the object belong to the library from GetClassObject to DestroyObject.
 *   - The text of GetLastErrorText belongs to the library and to the calling thread; it stays
 *     valid until that thread's next call into the library.
 *
 * Threads
 *   - Every call runs on the caller's thread and returns when its work is done. Any method may
 *     be called from any number of threads on any objects at once, including the same object
 *     (each call keeps its state to itself); the exports and the lookups may be too.
 *   - Calls on one object that change it (AttachHost, AssignMemoryManager, ApplyLocale,
 *     writing a property) are not ordered against calls on that object from other threads:
 *     a host that changes an object while another thread uses it orders them itself.
 *     DestroyObject must come after every other call on the object has returned.
 *   - The memory manager is called on the thread of the call that writes the value.
 *   - Inside a call a method may use threads of its own; they end before the call returns,
 *     and none of them calls the host: not the memory manager, not the progress callback.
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

/*
 * Progress and stopping: optional. A host that never calls SetProgressCallback (every host
 * written before it was added) sees nothing of it, and calls behave as they always did.
 *
 * SetProgressCallback registers a callback for the method calls that the calling thread makes
 * from then on; a null callback removes it. Each thread has its own registration, and a call
 * takes the one of the thread it was made on when it starts. The callback runs on that thread
 * only, inside the method call, never on a thread of the library's own and never two at once
 * for one call.
 *
 * While ExtractArc, PackDir, PackFile, FLCript, FLDeCript or FileMD5 works, the callback hears
 * how far it is: at its first boundary, then at most four times a second. Each such call that
 * began its work (one with nothing to do, such as a file that is not there, reports nothing)
 * ends with one last report with Final set, whether it succeeded, failed or was stopped; its
 * answer is not asked for. The other methods report nothing.
 *
 * Answering DV_PROGRESS_STOP makes the call end at its next boundary (an item of an archive, a
 * block of a file) and fail with the error text "Cancelled". What it leaves is what it would
 * leave after any other failure there: items that came out whole stay, an item being written
 * is discarded, a file being replaced (the cipher's destination, an archive) stays as it was,
 * and no temporary file is left.
 *
 * The callback should not call into the library. If it does, a method it calls runs without
 * reports of its own, and a SetProgressCallback it calls counts for the thread's later calls.
 */
typedef struct DvProgress {
  uint32_t Size;  /* the record's size in bytes: later versions append fields */
  int32_t Method; /* the method's index, as LookupMethod gives it */
  /* Bytes done and their total; items reached and their total. A total of 0 is not known
     (yet); a known total grows when more work is found (archives inside archives) and is
     never less than what is done. In the final report of a call that succeeded, done
     equals the total. */
  uint64_t BytesDone;
  uint64_t BytesTotal;
  uint64_t ItemsDone;
  uint64_t ItemsTotal;
  /* The method's English name, and the name of the item being worked on (an archive's
     stored path, a file packed); empty text when there is none. Both belong to the library
     and are valid during the callback only. */
  const DvChar16* MethodName;
  const DvChar16* Item;
  DvBool Final; /* 1 in the last report of a call */
} DvProgress;

enum { DV_PROGRESS_CONTINUE = 0, DV_PROGRESS_STOP = 1 };
typedef int32_t(DV_STDCALL* DvProgressCallback)(void* context, const DvProgress* progress);

/* The exports. */
typedef const DvChar16*(DV_CDECL* DvGetClassNamesFn)(void);
typedef int32_t(DV_CDECL* DvGetClassObjectFn)(const DvChar16* class_name,
                                              TComponentHandle** handle);
typedef int32_t(DV_CDECL* DvDestroyObjectFn)(TComponentHandle** handle);
typedef const DvChar16*(DV_CDECL* DvGetLastErrorTextFn)(void);
typedef void(DV_CDECL* DvSetProgressCallbackFn)(DvProgressCallback callback, void* context);

/* The class names, joined by "|"; owned by the library. */
DV_EXPORT const DvChar16* DV_CDECL GetClassNames(void);
/* Creates an object of the named class; 1 and the handle stored, or 0 and *handle untouched. */
DV_EXPORT int32_t DV_CDECL GetClassObject(const DvChar16* class_name, TComponentHandle** handle);
/* Destroys the object and frees the handle; *handle is not cleared. Always 0. */
DV_EXPORT int32_t DV_CDECL DestroyObject(TComponentHandle** handle);
/* The error text of the calling thread's last failed call; empty after a success. */
DV_EXPORT const DvChar16* DV_CDECL GetLastErrorText(void);
/* Added after the four above, which existing hosts use alone: for the calls the calling thread
   makes from now on, the callback (null: none) and its context, passed back unchanged. */
DV_EXPORT void DV_CDECL SetProgressCallback(DvProgressCallback callback, void* context);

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
DV_STATIC_ASSERT(offsetof(DvProgress, BytesDone) == 8, counts_at_8);
DV_STATIC_ASSERT(offsetof(DvProgress, MethodName) == 40, names_at_40);
DV_STATIC_ASSERT(offsetof(DvProgress, Final) == 40 + 2 * sizeof(void*), final_after_names);

#endif /* DORVANE_HOSTAPI_H */
