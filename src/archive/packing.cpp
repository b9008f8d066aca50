#include "archive/packing.h"

#include <optional>

#include "archive/archive_factory.h"
#include "archive/format_table.h"
#include "platform/files.h"
#include "platform/path_parts.h"
#include "platform/text.h"

namespace dorvane {
namespace {

/// The format id for a packing format, or nothing for a format packing does not write.
std::optional<Guid> PackingFormat(const std::string& format) {
  const std::string upper = UpperAnsi(format);
  if (upper != ".7Z" && upper != ".ZIP") return std::nullopt;
  return GetArchiveClassId(upper);
}

}  // namespace

void PackDirectory(const std::string& source_directory, const std::string& archive_path,
                   const std::string& format) {
  if (!IsDirectory(source_directory)) return;
  const std::optional<Guid> id = PackingFormat(format);
  if (!id) return;
  std::unique_ptr<ArchiveWriter> writer = NewArchiveWriter(*id);
  writer->AddDirectoryFiles(source_directory, u"", "*.*", true);
  writer->WriteArchiveFile(archive_path);
}

void PackSingleFile(const std::string& source_file, const std::string& archive_path,
                    const std::string& format) {
  if (!FileExistsTest(source_file)) return;
  const std::optional<Guid> id = PackingFormat(format);
  if (!id) return;
  std::unique_ptr<ArchiveWriter> writer = NewArchiveWriter(*id);
  writer->AddSingleFile(
      source_file, FromAnsi(LastPart(std::string_view(source_file), IsSeparatorOrDrive<char>)));
  writer->WriteArchiveFile(archive_path);
}

}  // namespace dorvane
