// PackDir and PackFile: parameters source, archive path and format, as 8-bit text.
#include "archive/packing.h"
#include "component/files_methods.h"

namespace dorvane {

void PackDir(const NativePath& source_directory, const NativePath& archive,
             const AnsiText& format) {
  PackDirectory(source_directory, archive, format.bytes);
}

void PackFile(const NativePath& source_file, const NativePath& archive, const AnsiText& format) {
  PackSingleFile(source_file, archive, format.bytes);
}

}  // namespace dorvane
