// The methods of TFilesClass as typed functions, one unit each; registration.cpp binds them
// to their names and defaults.
#pragma once

#include <optional>
#include <string>

#include "bridge/method_adaptor.h"

namespace dorvane {

/// Extracts the archive into the directory, then every archive that extraction wrote. Nothing
/// happens for a file that is not there or not an archive by its extension. The archive's
/// path is 8-bit text, for the engine finds the other volumes of a set by 8-bit names.
void ExtractArc(const AnsiPath& archive, const NativePath& output_directory);

/// The file cipher with the script's key, or the default key when it is empty. FLCript also
/// takes an ANSI key as it is; FLDeCript only a wide one (scripts rely on its ignoring an ANSI
/// key). A source that is not there is nothing to do.
void FLCript(const NativePath& source, const NativePath& destination, const AnsiValueText& key);
void FLDeCript(const NativePath& source, const NativePath& destination, const AnsiText& key);

/// A new random GUID in its braced text form; the all-zero one when the generator fails.
std::u16string GetGUID();

/// The MD5 digest of the file as 32 upper-case hexadecimal digits; none for a file that is
/// not there.
std::optional<std::u16string> FileMD5(const NativePath& file);

/// Packs a directory or one file into a 7z or zip archive, the format named by its extension
/// (".7Z" or ".ZIP" in either case); nothing happens for a source that is not there or a
/// format it does not write.
void PackDir(const NativePath& source_directory, const NativePath& archive, const AnsiText& format);
void PackFile(const NativePath& source_file, const NativePath& archive, const AnsiText& format);

/// The file version and company name of an executable or library, with its modification date
/// and time, in one text separated by ";"; none for a file that is not there or is neither.
std::optional<std::u16string> FileVers(const NativePath& file);

}  // namespace dorvane
