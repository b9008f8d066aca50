#include "bridge/host_value.h"

#include <cmath>
#include <cstring>
#include <string>

#include "bridge/integer_text.h"
#include "platform/error.h"
#include "platform/text.h"

namespace dorvane {
namespace {

/// The text of a wide-string value: never more than its Length units, and only those before
/// the first zero unit among them. A host's length is all that says how far its block goes,
/// so nothing past it is read, not even in search of a zero; a null pointer and a length of 0
/// or less are empty text.
std::u16string_view TextUnits(const THostValue& value) {
  auto* units = static_cast<const char16_t*>(value.Data.Pointer);
  if (units == nullptr || value.Length <= 0) return {};
  const auto length = static_cast<size_t>(value.Length);
  const char16_t* zero = std::char_traits<char16_t>::find(units, length, u'\0');
  return std::u16string_view(units, zero == nullptr ? length : static_cast<size_t>(zero - units));
}

double FloatOf(const THostValue& value) {
  if (TypeCode(value) == hvFloat32) return value.Data.Float32;
  double number;
  std::memcpy(&number, &value, sizeof number);  // spans the first 8 bytes on every build
  return number;
}

/// Truncates toward zero to 64 bits and keeps the low 32; a number outside the 64-bit range
/// (or not a number) reads as 0.
int32_t TruncatedLow32(double number) {
  if (!std::isfinite(number) || number >= 9223372036854775808.0 ||
      number < -9223372036854775808.0) {
    return 0;
  }
  auto wide = static_cast<int64_t>(number);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wide)));
}

const THostMemoryManager& ManagerOf(void* memory_manager) {
  if (memory_manager == nullptr) throw Error("The host memory manager is not assigned");
  return *static_cast<const THostMemoryManager*>(memory_manager);
}

void ReleaseInterface(void* object) {
  using ReleaseOp = uint32_t(DV_STDCALL*)(void*);
  auto* table = *static_cast<ReleaseOp* const*>(object);
  table[2](object);
}

}  // namespace

int32_t ValueAsInteger(const THostValue& value) {
  switch (TypeCode(value)) {
    case hvInt32:
    case hvInt32Alt:
      return value.Data.Int32;
    case hvInt8:
      return value.Data.Int8;
    case hvUInt8:
      return value.Data.UInt8;
    case hvFloat32:
    case hvFloat64:
    case hvFloat64Alt:
      return TruncatedLow32(FloatOf(value));
    case hvWideString:
      return ParseHostInteger(ToAnsi(TextUnits(value)));
    default:
      return 0;
  }
}

std::u16string ValueAsWideString(const THostValue& value) {
  if (TypeCode(value) != hvWideString) return {};
  return std::u16string(TextUnits(value));
}

std::string ValueAsAnsiString(const THostValue& value) {
  switch (TypeCode(value)) {
    case hvAnsiString: {
      auto* bytes = static_cast<const char*>(value.Data.Pointer);
      return bytes == nullptr ? std::string() : std::string(bytes);
    }
    case hvWideString:
      return ToAnsi(TextUnits(value));
    default:
      return {};
  }
}

void ClearHostValue(void* memory_manager, THostValue& value) {
  switch (TypeCode(value)) {
    case hvAnsiString:
    case hvWideString:
    case hvBlob:
      if (value.Data.Pointer != nullptr) {
        auto free_block =
            reinterpret_cast<DvFreeBlockOp>(ManagerOf(memory_manager).Table[DV_MEMORY_FREE_BLOCK]);
        free_block(memory_manager, &value.Data.Pointer);
      }
      break;
    case hvInterface:
      if (void* object = value.Data.Pointer) {
        value.Data.Pointer = nullptr;
        ReleaseInterface(object);
      }
      break;
    default:
      break;
  }
  std::memset(&value, 0, sizeof value);
}

bool StoreWideString(void* memory_manager, THostValue& value, std::u16string_view text) {
  const THostMemoryManager& manager = ManagerOf(memory_manager);
  ClearHostValue(memory_manager, value);
  value.TypeWord = hvWideString;
  const size_t bytes = (text.size() + 1) * sizeof(char16_t);
  if (bytes > UINT32_MAX) throw Error("The text is too long for a host value");
  auto allocate = reinterpret_cast<DvAllocateBlockOp>(manager.Table[DV_MEMORY_ALLOCATE_BLOCK]);
  const bool allocated =
      allocate(memory_manager, &value.Data.Pointer, static_cast<uint32_t>(bytes)) &&
      value.Data.Pointer != nullptr;
  if (!allocated) {
    // No text value with a null pointer is left for a host to trust: the value is empty.
    std::memset(&value, 0, sizeof value);
    return false;
  }
  auto* units = static_cast<char16_t*>(value.Data.Pointer);
  std::memcpy(units, text.data(), text.size() * sizeof(char16_t));
  units[text.size()] = u'\0';
  value.Length = static_cast<intptr_t>(text.size());
  return true;
}

void StoreInteger(void* memory_manager, THostValue& value, int32_t number) {
  ClearHostValue(memory_manager, value);
  value.TypeWord = hvInt32;
  value.Data.Int32 = number;
}

}  // namespace dorvane
