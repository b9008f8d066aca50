// FileMD5: the MD5 digest of a file as 32 upper-case hexadecimal digits.
#pragma once

#include <string>

#include "platform/native_path.h"

namespace dorvane {

/// The digest text of the file's whole content. Raises Error "Cannot open file ..." when the
/// file cannot be opened, and "Cannot read file ..." when a read fails part-way.
std::string FileDigestText(const NativePath& path);

}  // namespace dorvane
