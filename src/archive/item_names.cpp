#include "archive/item_names.h"

#include "archive/format_table.h"
#include "platform/files.h"
#include "platform/text.h"

namespace dorvane {

std::string SingleStreamItemName(std::string_view archive_path) {
  const size_t separator = archive_path.find_last_of("\\:/");
  const std::string_view name =
      separator == std::string_view::npos ? archive_path : archive_path.substr(separator + 1);
  const std::string extension = ExtensionOf(name);
  const std::string_view stem = name.substr(0, name.size() - extension.size());
  const std::string upper = UpperAnsi(extension);
  for (const char* tar_alias : {".TGZ", ".TPZ", ".TBZ", ".TBZ2", ".TAZ"}) {
    if (upper == tar_alias) return std::string(stem) + ".tar";
  }
  return std::string(stem);
}

bool HasEightBitNames(const Guid& format) {
  for (uint8_t id : {0x01, 0x04, 0x06, 0x08, 0xEF}) {
    if (format == EngineFormatId(id)) return true;
  }
  return false;
}

std::u16string RecoverEightBitName(std::u16string_view name) {
  return std::u16string(name);
}

}  // namespace dorvane
