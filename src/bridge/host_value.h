// Reading host values and writing them through the host memory manager.
#pragma once

#include <cstdint>
#include <string>

#include "dorvane/hostapi.h"

namespace dorvane {

/// The type code of a value: its type word masked with 0xFFF.
inline uint32_t TypeCode(const THostValue& value) {
  return value.TypeWord & DV_TYPE_CODE_MASK;
}

/// The value as a signed 32-bit integer: integers and floats by their number, wide-string text
/// parsed as an integer, everything else 0.
int32_t ValueAsInteger(const THostValue& value);

/// The text of a wide-string value: its first Length units, cut at the first zero unit among
/// them (a length of 0 or less is empty text); empty for every other type. Every reader of
/// wide-string text reads it so.
std::u16string ValueAsWideString(const THostValue& value);

/// An ANSI value's bytes up to the first zero byte, or a wide-string value's text (as
/// ValueAsWideString reads it) converted to 8-bit text; empty for every other type.
std::string ValueAsAnsiString(const THostValue& value);

/// Frees what the value refers to (through the memory manager, or by releasing an interface)
/// and zeroes all 48 bytes.
void ClearHostValue(void* memory_manager, THostValue& value);

/// Clears the value and stores the text as a wide string allocated through the memory manager.
/// False when the memory manager refuses or answers with no block: the value is then left
/// empty (hvEmpty, all zero).
bool StoreWideString(void* memory_manager, THostValue& value, std::u16string_view text);

/// Clears the value and stores the number as hvInt32.
void StoreInteger(void* memory_manager, THostValue& value, int32_t number);

}  // namespace dorvane
