// Reading a method's parameters by position, never past the count the host passed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dorvane/hostapi.h"
#include "platform/native_path.h"

namespace dorvane {

class THostUserObject;

/// The parameter at position index (from 0), or null when the host passed fewer values.
const THostValue* ParamAt(const THostValue* params, int32_t count, int32_t index);

/// A text parameter as 8-bit text: only a wide-string value carries text; any other value,
/// and a parameter the host did not pass, read as empty text. A character the code page
/// lacks becomes its nearest equivalent: for texts whose bytes are what counts (a key).
std::string TextParam(const THostValue* params, int32_t count, int32_t index);

/// A path parameter, read as TextParam reads it, as the file system takes it: every character
/// on Windows; on POSIX a path with a character the code page lacks raises an error naming the
/// path and the code page, for its nearest equivalent would name another file.
NativePath PathParam(const THostValue* params, int32_t count, int32_t index);

/// A path parameter as 8-bit text, for work that still takes paths so: converted exactly, with
/// the same error as PathParam for a character the code page lacks (on every system).
std::string AnsiPathParam(const THostValue* params, int32_t count, int32_t index);

/// Stores a method's result text through the host memory manager. Raises "Out of memory"
/// when the host gives no block, so a failed allocation never passes as success.
void SetResultText(THostUserObject& object, THostValue& result, std::u16string_view text);

}  // namespace dorvane
