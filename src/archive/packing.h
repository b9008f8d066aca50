// PackDir and PackFile: a new 7z or zip archive of a directory tree or of one file.
#pragma once

#include <string>

#include "platform/native_path.h"

namespace dorvane {

/// Packs every file of the tree (hidden and "."-named subdirectories left out) into a new
/// archive; does nothing when the source is not a directory or the format is neither ".7Z"
/// nor ".ZIP" (any case).
void PackDirectory(const NativePath& source_directory, const NativePath& archive_path,
                   const std::string& format);

/// Packs one file under its bare name; does nothing when the file fails the file-exists test
/// or the format is neither ".7Z" nor ".ZIP".
void PackSingleFile(const NativePath& source_file, const NativePath& archive_path,
                    const std::string& format);

}  // namespace dorvane
