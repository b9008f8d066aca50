// The COM-style interfaces of the 7-Zip engine library that the binding uses, declared from
// their published layout: slot order, argument types and interface ids. The engine's IUnknown
// table has no virtual destructor (its module property "interface type" is 0), so neither
// do these.
#pragma once

#include <cstdint>

#include "platform/archive_engine.h"  // DORVANE_COM
#include "platform/guid.h"

namespace dorvane::sevenzip {

using HRESULT = int32_t;
using PROPID = uint32_t;
/// The engine's strings: wchar_t units holding UTF-16, with a 32-bit byte length before them.
using BSTR = wchar_t*;

constexpr HRESULT kOk = 0;
constexpr HRESULT kFalse = 1;
constexpr HRESULT kNotImplemented = static_cast<HRESULT>(0x80004001);
constexpr HRESULT kNoInterface = static_cast<HRESULT>(0x80004002);
constexpr HRESULT kAbort = static_cast<HRESULT>(0x80004004);
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005);
constexpr HRESULT kOutOfMemory = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT kInvalidArgument = static_cast<HRESULT>(0x80070057);
constexpr HRESULT kClassNotAvailable = static_cast<HRESULT>(0x80040111);

/// Variant type codes the binding reads or writes.
enum VarType : uint16_t {
  kVtEmpty = 0,
  kVtI2 = 2,
  kVtI4 = 3,
  kVtBstr = 8,
  kVtBool = 11,
  kVtUi1 = 17,
  kVtUi2 = 18,
  kVtUi4 = 19,
  kVtI8 = 20,
  kVtUi8 = 21,
  kVtFiletime = 64,
};

struct FileTime {
  uint32_t low;
  uint32_t high;
};

/// The engine's PROPVARIANT: a type, three reserved words (the first carries a FILETIME's
/// precision) and an 8-byte value.
struct PropVariant {
  uint16_t vt;
  uint16_t reserved1;
  uint16_t reserved2;
  uint16_t reserved3;
  union {
    int16_t boolean;  // VARIANT_BOOL: -1 true, 0 false
    uint32_t ui4;
    int32_t i4;
    uint64_t ui8;
    int64_t i8;
    BSTR bstr;
    FileTime filetime;
  };
};
static_assert(sizeof(PropVariant) == 16);

/// Item property ids.
enum ItemProperty : PROPID {
  kpidPath = 3,
  kpidName = 4,
  kpidIsDir = 6,
  kpidSize = 7,
  kpidPackSize = 8,
  kpidAttrib = 9,
  kpidCTime = 10,
  kpidATime = 11,
  kpidMTime = 12,
  kpidEncrypted = 15,
  kpidSplitAfter = 17,  // the item's data goes on in a volume the engine did not open
  kpidCrc = 19,
  kpidIsAnti = 21,
  kpidPosition = 29,    // where a split item's part starts in the whole item
  kpidIsVolume = 35,    // archive property: the archive is one volume of a set
  kpidOffset = 36,      // where a zip item's local header begins
  kpidNumVolumes = 39,  // archive property: the volumes the engine opened
  kpidPosixAttrib = 53,
  kpidSymLink = 54,
  kpidErrorFlags = 71,
  kpidWarningFlags = 72,
  kpidVolumeIndex = 80,  // archive property: the index of the volume opened first
  kpidHardLink = 90,
};

/// Ask modes and operation results of extraction.
constexpr int32_t kAskExtract = 0;
constexpr int32_t kResultOk = 0;

/// Interface id {23170F69-40C1-278A-0000-00yy00xx0000}.
constexpr Guid InterfaceId(uint8_t group, uint8_t index) {
  return Guid{0x23170F69, 0x40C1, 0x278A, {0x00, 0x00, 0x00, group, 0x00, index, 0x00, 0x00}};
}
/// IUnknown's own id.
constexpr Guid kIidUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct IUnknown {
  virtual HRESULT DORVANE_COM QueryInterface(const Guid& iid, void** out) = 0;
  virtual uint32_t DORVANE_COM AddRef() = 0;
  virtual uint32_t DORVANE_COM Release() = 0;
};

struct ISequentialInStream : IUnknown {
  static constexpr Guid kIid = InterfaceId(0x03, 0x01);
  virtual HRESULT DORVANE_COM Read(void* data, uint32_t size, uint32_t* processed) = 0;
};

struct ISequentialOutStream : IUnknown {
  static constexpr Guid kIid = InterfaceId(0x03, 0x02);
  virtual HRESULT DORVANE_COM Write(const void* data, uint32_t size, uint32_t* processed) = 0;
};

struct IInStream : ISequentialInStream {
  static constexpr Guid kIid = InterfaceId(0x03, 0x03);
  virtual HRESULT DORVANE_COM Seek(int64_t offset, uint32_t origin, uint64_t* position) = 0;
};

struct IOutStream : ISequentialOutStream {
  static constexpr Guid kIid = InterfaceId(0x03, 0x04);
  virtual HRESULT DORVANE_COM Seek(int64_t offset, uint32_t origin, uint64_t* position) = 0;
  virtual HRESULT DORVANE_COM SetSize(uint64_t size) = 0;
};

struct IProgress : IUnknown {
  static constexpr Guid kIid = InterfaceId(0x00, 0x05);
  virtual HRESULT DORVANE_COM SetTotal(uint64_t total) = 0;
  virtual HRESULT DORVANE_COM SetCompleted(const uint64_t* completed) = 0;
};

struct IArchiveOpenCallback : IUnknown {
  static constexpr Guid kIid = InterfaceId(0x06, 0x10);
  virtual HRESULT DORVANE_COM SetTotal(const uint64_t* files, const uint64_t* bytes) = 0;
  virtual HRESULT DORVANE_COM SetCompleted(const uint64_t* files, const uint64_t* bytes) = 0;
};

/// Asked for through the open callback: the name of the volume opened first, and the
/// streams of the other volumes of a set.
struct IArchiveOpenVolumeCallback : IUnknown {
  static constexpr Guid kIid = InterfaceId(0x06, 0x30);
  virtual HRESULT DORVANE_COM GetProperty(PROPID id, PropVariant* value) = 0;
  virtual HRESULT DORVANE_COM GetStream(const wchar_t* name, IInStream** stream) = 0;
};

/// Asked for by an archive's handler when it needs a password (on opening: for encrypted
/// headers).
struct ICryptoGetTextPassword : IUnknown {
  static constexpr Guid kIid = InterfaceId(0x05, 0x10);
  virtual HRESULT DORVANE_COM CryptoGetTextPassword(BSTR* password) = 0;
};

/// The methods a codec library adds, as the engine's format handlers ask for them.
struct ICompressCodecsInfo : IUnknown {
  static constexpr Guid kIid = InterfaceId(0x04, 0x60);
  virtual HRESULT DORVANE_COM GetNumMethods(uint32_t* count) = 0;
  virtual HRESULT DORVANE_COM GetProperty(uint32_t index, PROPID id, PropVariant* value) = 0;
  virtual HRESULT DORVANE_COM CreateDecoder(uint32_t index, const Guid* iid, void** coder) = 0;
  virtual HRESULT DORVANE_COM CreateEncoder(uint32_t index, const Guid* iid, void** coder) = 0;
};

struct IArchiveExtractCallback : IProgress {
  static constexpr Guid kIid = InterfaceId(0x06, 0x20);
  virtual HRESULT DORVANE_COM GetStream(uint32_t index, ISequentialOutStream** stream,
                                        int32_t ask_mode) = 0;
  virtual HRESULT DORVANE_COM PrepareOperation(int32_t ask_mode) = 0;
  virtual HRESULT DORVANE_COM SetOperationResult(int32_t result) = 0;
};

struct IInArchive : IUnknown {
  static constexpr Guid kIid = InterfaceId(0x06, 0x60);
  virtual HRESULT DORVANE_COM Open(IInStream* stream, const uint64_t* max_check_start,
                                   IArchiveOpenCallback* callback) = 0;
  virtual HRESULT DORVANE_COM Close() = 0;
  virtual HRESULT DORVANE_COM GetNumberOfItems(uint32_t* count) = 0;
  virtual HRESULT DORVANE_COM GetProperty(uint32_t index, PROPID id, PropVariant* value) = 0;
  virtual HRESULT DORVANE_COM Extract(const uint32_t* indices, uint32_t count, int32_t test_mode,
                                      IArchiveExtractCallback* callback) = 0;
  virtual HRESULT DORVANE_COM GetArchiveProperty(PROPID id, PropVariant* value) = 0;
  virtual HRESULT DORVANE_COM GetNumberOfProperties(uint32_t* count) = 0;
  virtual HRESULT DORVANE_COM GetPropertyInfo(uint32_t index, BSTR* name, PROPID* id,
                                              uint16_t* vt) = 0;
  virtual HRESULT DORVANE_COM GetNumberOfArchiveProperties(uint32_t* count) = 0;
  virtual HRESULT DORVANE_COM GetArchivePropertyInfo(uint32_t index, BSTR* name, PROPID* id,
                                                     uint16_t* vt) = 0;
};

struct IArchiveUpdateCallback : IProgress {
  static constexpr Guid kIid = InterfaceId(0x06, 0x80);
  virtual HRESULT DORVANE_COM GetUpdateItemInfo(uint32_t index, int32_t* new_data,
                                                int32_t* new_properties,
                                                uint32_t* index_in_archive) = 0;
  virtual HRESULT DORVANE_COM GetProperty(uint32_t index, PROPID id, PropVariant* value) = 0;
  virtual HRESULT DORVANE_COM GetStream(uint32_t index, ISequentialInStream** stream) = 0;
  virtual HRESULT DORVANE_COM SetOperationResult(int32_t result) = 0;
};

struct IOutArchive : IUnknown {
  static constexpr Guid kIid = InterfaceId(0x06, 0xA0);
  virtual HRESULT DORVANE_COM UpdateItems(ISequentialOutStream* stream, uint32_t count,
                                          IArchiveUpdateCallback* callback) = 0;
  virtual HRESULT DORVANE_COM GetFileTimeType(uint32_t* type) = 0;
};

struct ISetProperties : IUnknown {
  static constexpr Guid kIid = InterfaceId(0x06, 0x03);
  virtual HRESULT DORVANE_COM SetProperties(const wchar_t* const* names, const PropVariant* values,
                                            uint32_t count) = 0;
};

}  // namespace dorvane::sevenzip
