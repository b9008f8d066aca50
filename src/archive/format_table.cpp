/*
 * Looks up upper-cased extensions in one constant table and builds engine class ids from the
 * format bytes of its rows. In the other direction, an id is compared with the ids the rows
 * produce, to find the formats to try when reading.
 */
#include "archive/format_table.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/text.h"

namespace dorvane {
namespace {

struct FormatRow {
  std::array<std::string_view, 4> extensions;  // upper-case, with the dot; unused slots empty
  uint8_t format;                              // the engine's format byte
  std::array<uint8_t, 1> fallbacks;            // formats to try next; 0 for none
};

// The rows in the order GetArchiveClassId tries them.
constexpr FormatRow kRows[] = {
    {{".ZIP", ".JAR", ".XPI"}, 0x01, {}},
    {{".BZ2", ".BZIP2", ".TBZ2", ".TBZ"}, 0x02, {}},
    {{".RAR", ".R00"}, 0x03, {0xCC}},
    {{".ARJ"}, 0x04, {}},
    {{".Z", ".TAZ"}, 0x05, {}},
    {{".LZH", ".LHA"}, 0x06, {}},
    {{".7Z"}, 0x07, {}},
    {{".CAB"}, 0x08, {}},
    {{".LZMA", ".LZMA86"}, 0x0A, {0x0B}},
    {{".ISO"}, 0xE0, {0xE7}},
    {{".XAR"}, 0xE1, {}},
    {{".MSI"}, 0xE5, {}},
    {{".RPM"}, 0xEB, {}},
    {{".TAR"}, 0xEE, {}},
    {{".GZ", ".GZIP", ".TGZ", ".TPZ"}, 0xEF, {}},
};

bool RowHolds(const FormatRow& row, std::string_view upper) {
  // Without the empty check, an empty string would match the unused slot of the first row.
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

// The byte takes the sixth place of the last eight: 0x07 gives
// {23170F69-40C1-278A-1000-000110070000}.
Guid EngineFormatId(uint8_t format) {
  return Guid{0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, format, 0x00, 0x00}};
}

bool IsArchiveExt(std::string_view ext) {
  std::string upper = UpperAnsi(ext);
  // "zip" becomes ".ZIP", while text with a dot anywhere keeps its form, so "tar.gz" matches no
  // row.
  if (upper.find('.') == std::string::npos) upper.insert(upper.begin(), '.');
  return RowOf(upper) != nullptr;
}

Guid GetArchiveClassId(std::string_view ext) {
  const std::string upper = UpperAnsi(ext);
  if (!IsArchiveExt(upper)) return NoFormatMarker();
  const FormatRow* row = RowOf(upper);
  return row != nullptr ? EngineFormatId(row->format) : NoFormatMarker();
}

std::vector<Guid> ReadingFormatIds(const Guid& id) {
  std::vector<Guid> ids{id};
  for (const FormatRow& row : kRows) {
    if (EngineFormatId(row.format) != id) continue;
    for (uint8_t fallback : row.fallbacks) {
      // A row without a fallback holds 0 here, so the id made from 0x01 comes back alone, while
      // that of 0x03 is followed by that of 0xCC.
      if (fallback != 0) ids.push_back(EngineFormatId(fallback));
    }
  }
  return ids;
}

}  // namespace dorvane
