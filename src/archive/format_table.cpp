/*
 * Turns a file extension into an archive format, and a format into its class id and back, by
 * searching one constant table from the top. Extension lookups meet in ArchiveFormatOf, which puts
 * the text into the table's form before the search; GetArchiveClassId goes on from the format it
 * finds to the class id. The table is fixed at compile time, so lookups share no state that
 * changes.
 */
#include "archive/format_table.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "platform/text.h"

namespace dorvane {
namespace {

struct FormatRow {
  // The text is compared exactly as it stands here, so a lower-case entry or one without its dot
  // would never match.
  std::array<std::string_view, 4> extensions;  // upper-case, with the dot; unused slots empty
  ArchiveFormat format;
  uint8_t class_byte;  // xx of the row's class id {23170F69-40C1-278A-1000-000110xx0000}
};

// The rows in the order GetArchiveClassId tries them.
constexpr FormatRow kRows[] = {
    {{".ZIP", ".JAR", ".XPI"}, ArchiveFormat::kZip, 0x01},
    {{".BZ2", ".BZIP2", ".TBZ2", ".TBZ"}, ArchiveFormat::kBzip2, 0x02},
    {{".RAR", ".R00"}, ArchiveFormat::kRar, 0x03},
    {{".ARJ"}, ArchiveFormat::kArj, 0x04},
    {{".Z", ".TAZ"}, ArchiveFormat::kCompress, 0x05},
    {{".LZH", ".LHA"}, ArchiveFormat::kLzh, 0x06},
    {{".7Z"}, ArchiveFormat::kSevenZip, 0x07},
    {{".CAB"}, ArchiveFormat::kCab, 0x08},
    {{".LZMA", ".LZMA86"}, ArchiveFormat::kLzma, 0x0A},
    {{".ISO"}, ArchiveFormat::kIso, 0xE0},
    {{".XAR"}, ArchiveFormat::kXar, 0xE1},
    {{".MSI"}, ArchiveFormat::kCompound, 0xE5},
    {{".RPM"}, ArchiveFormat::kRpm, 0xEB},
    {{".TAR"}, ArchiveFormat::kTar, 0xEE},
    {{".GZ", ".GZIP", ".TGZ", ".TPZ"}, ArchiveFormat::kGzip, 0xEF},
};

Guid ClassIdOfByte(uint8_t xx) {
  // The byte 0x07 gives {23170F69-40C1-278A-1000-000110070000}, the id of the .7Z row.
  return Guid{0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, xx, 0x00, 0x00}};
}

bool RowHolds(const FormatRow& row, std::string_view upper) {
  // Without the test for empty entries, an empty text would match the unused fourth slot of the
  // ZIP row.
  return std::any_of(row.extensions.begin(), row.extensions.end(),
                     [&](std::string_view ext) { return !ext.empty() && ext == upper; });
}

const FormatRow* RowOf(std::string_view upper) {
  for (const FormatRow& row : kRows) {
    if (RowHolds(row, upper)) return &row;
  }
  return nullptr;
}

}  // namespace

std::optional<ArchiveFormat> ArchiveFormatOf(std::string_view ext) {
  std::string upper = UpperAnsi(ext);
  // A dot anywhere stops the insertion: "gz" becomes ".GZ" and is found, while "tar.gz" stays
  // "TAR.GZ" and names nothing.
  if (upper.find('.') == std::string::npos) upper.insert(upper.begin(), '.');
  const FormatRow* row = RowOf(upper);
  if (row == nullptr) return std::nullopt;
  return row->format;
}

bool IsArchiveExt(std::string_view ext) {
  return ArchiveFormatOf(ext).has_value();
}

Guid GetArchiveClassId(std::string_view ext) {
  const std::optional<ArchiveFormat> format = ArchiveFormatOf(ext);
  return format ? FormatClassId(*format) : NoFormatMarker();
}

Guid FormatClassId(ArchiveFormat format) {
  for (const FormatRow& row : kRows) {
    if (row.format == format) return ClassIdOfByte(row.class_byte);
  }
  return NoFormatMarker();
}

std::optional<ArchiveFormat> FormatOfClassId(const Guid& id) {
  for (const FormatRow& row : kRows) {
    // The no-format marker matches no row, since every id built here starts with 0x23170F69.
    if (ClassIdOfByte(row.class_byte) == id) return row.format;
  }
  return std::nullopt;
}

}  // namespace dorvane
