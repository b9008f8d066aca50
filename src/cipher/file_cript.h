// The file cipher: each byte has the key byte at its position (modulo the key's length) added
// to it, or subtracted to decrypt, modulo 256. No header; the output is as long as the input.
#pragma once

#include <string>

namespace dorvane {

/// Encrypts the source into the destination with the 8-bit key. False, with nothing written,
/// when the source cannot be opened or the destination cannot be made: an empty path, a
/// directory, a file the caller may not write, the source itself (by any name), or a place
/// where no file can be made. The destination is written as a temporary file beside it that
/// replaces it only once the whole source is through; a read or write that fails on the way
/// removes that file, leaves the destination as it was and raises Error naming the file.
bool CriptFile(const std::string& source, const std::string& destination, const std::string& key);

/// The same, decrypting.
bool DeCriptFile(const std::string& source, const std::string& destination, const std::string& key);

/// The default key from the setting cipher_key: 12 hexadecimal characters. Raises Error when
/// the setting is missing or empty, or is not such a text.
std::string DefaultCipherKey();

}  // namespace dorvane
