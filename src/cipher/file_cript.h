// The file cipher: each byte has the key byte at its position (modulo the key's length) added
// to it, or subtracted to decrypt, modulo 256. No header; the output is as long as the input.
#pragma once

#include <string>

#include "platform/native_path.h"

namespace dorvane {

/// Encrypts the source into the destination with the 8-bit key. The destination is written as
/// a temporary file beside it that replaces it only once the whole source is through, keeping
/// the replaced file's permissions. Raises Error naming the file, with nothing written and an
/// existing destination as it was, when the source cannot be opened or read, or the
/// destination cannot be made or written: an empty path, a directory, a file the caller may
/// not write, the source itself (by any name), or a place where no file can be made.
void CriptFile(const NativePath& source, const NativePath& destination, const std::string& key);

/// The same, decrypting.
void DeCriptFile(const NativePath& source, const NativePath& destination, const std::string& key);

/// The default key from the setting cipher_key: 12 hexadecimal characters. Raises Error when
/// the setting is missing or empty, or is not such a text.
std::string DefaultCipherKey();

}  // namespace dorvane
