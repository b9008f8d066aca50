#include "archive/packing.h"

#include <optional>

#include "archive/archive_factory.h"
#include "platform/files.h"
#include "platform/path_parts.h"
#include "platform/text.h"

namespace dorvane {
namespace {

/// The archive format of a packing format's extension, or nothing for one packing does not
/// write.
std::optional<ArchiveFormat> PackingFormat(const std::string& format) {
  const std::string upper = UpperAnsi(format);
  if (upper == ".7Z") return ArchiveFormat::kSevenZip;
  if (upper == ".ZIP") return ArchiveFormat::kZip;
  return std::nullopt;
}

/// The name part of a path, the text after its last "\\", ":" or "/", as UTF-16 text.
std::u16string NamePart(const NativePath& path) {
  const std::basic_string_view<NativeChar> units = path.native();
  return NativePath::FromNative(NativeString(LastPart(units, IsSeparatorOrDrive<NativeChar>)))
      .HostText();
}

}  // namespace

void PackDirectory(const NativePath& source_directory, const NativePath& archive_path,
                   const std::string& format) {
  if (!IsDirectory(source_directory)) return;
  const std::optional<ArchiveFormat> packed = PackingFormat(format);
  if (!packed) return;
  std::unique_ptr<ArchiveWriter> writer = NewArchiveWriter(*packed);
  writer->AddDirectoryFiles(source_directory, u"", "*.*", true);
  writer->WriteArchiveFile(archive_path);
}

void PackSingleFile(const NativePath& source_file, const NativePath& archive_path,
                    const std::string& format) {
  if (!FileExistsTest(source_file)) return;
  const std::optional<ArchiveFormat> packed = PackingFormat(format);
  if (!packed) return;
  std::unique_ptr<ArchiveWriter> writer = NewArchiveWriter(*packed);
  writer->AddSingleFile(source_file, NamePart(source_file));
  writer->WriteArchiveFile(archive_path);
}

}  // namespace dorvane
