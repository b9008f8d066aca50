// The integer syntax of host text: optional leading spaces, one sign, decimal digits or a
// hexadecimal number after "$", "x", "X", "0x" or "0X", nothing after the digits.
#pragma once

#include <cstdint>
#include <string_view>

namespace dorvane {

/// The number the 8-bit text holds, or 0 when it is not a valid 32-bit integer.
int32_t ParseHostInteger(std::string_view text);

}  // namespace dorvane
