// Reading a method's parameters by position, never past the count the host passed.
#pragma once

#include <cstdint>
#include <string>

#include "dorvane/hostapi.h"

namespace dorvane {

/// The parameter at position index (from 0), or null when the host passed fewer values.
const THostValue* ParamAt(const THostValue* params, int32_t count, int32_t index);

/// A text parameter as 8-bit text: only a wide-string value carries text; any other value,
/// and a parameter the host did not pass, read as empty text.
std::string TextParam(const THostValue* params, int32_t count, int32_t index);

}  // namespace dorvane
