#include "archive/item_names.h"

#include <algorithm>
#include <cstdint>

#include "platform/files.h"
#include "platform/text.h"

namespace dorvane {
namespace {

// The engine's UTF-8 decoder turns each byte that is not part of a UTF-8 sequence into
// U+EF80 + (byte - 0x80).
constexpr char16_t kEscapeFirst = 0xEF80;
constexpr char16_t kEscapeLast = 0xEFFF;

// Code page 866, bytes 0x80 to 0xFF.
constexpr char16_t kCodePage866[128] = {
    u'\u0410', u'\u0411', u'\u0412', u'\u0413', u'\u0414', u'\u0415', u'\u0416', u'\u0417',
    u'\u0418', u'\u0419', u'\u041A', u'\u041B', u'\u041C', u'\u041D', u'\u041E', u'\u041F',
    u'\u0420', u'\u0421', u'\u0422', u'\u0423', u'\u0424', u'\u0425', u'\u0426', u'\u0427',
    u'\u0428', u'\u0429', u'\u042A', u'\u042B', u'\u042C', u'\u042D', u'\u042E', u'\u042F',
    u'\u0430', u'\u0431', u'\u0432', u'\u0433', u'\u0434', u'\u0435', u'\u0436', u'\u0437',
    u'\u0438', u'\u0439', u'\u043A', u'\u043B', u'\u043C', u'\u043D', u'\u043E', u'\u043F',
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',
    u'\u0440', u'\u0441', u'\u0442', u'\u0443', u'\u0444', u'\u0445', u'\u0446', u'\u0447',
    u'\u0448', u'\u0449', u'\u044A', u'\u044B', u'\u044C', u'\u044D', u'\u044E', u'\u044F',
    u'\u0401', u'\u0451', u'\u0404', u'\u0454', u'\u0407', u'\u0457', u'\u040E', u'\u045E',
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u2116', u'\u00A4', u'\u25A0', u'\u00A0',
};

void AppendUtf8(uint32_t code, std::string& bytes) {
  if (code < 0x80) {
    bytes += static_cast<char>(code);
  } else if (code < 0x800) {
    bytes += static_cast<char>(0xC0 | (code >> 6));
    bytes += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    bytes += static_cast<char>(0xE0 | (code >> 12));
    bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    bytes += static_cast<char>(0xF0 | (code >> 18));
    bytes += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (code & 0x3F));
  }
}

/// The bytes the engine decoded: escapes give their byte back, everything else its UTF-8.
std::string OriginalBytes(std::u16string_view name) {
  std::string bytes;
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t unit = name[i];
    if (unit >= kEscapeFirst && unit <= kEscapeLast) {
      bytes += static_cast<char>(unit - kEscapeFirst + 0x80);
    } else if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
               name[i + 1] < 0xE000) {
      AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (name[++i] - 0xDC00), bytes);
    } else {
      AppendUtf8(unit, bytes);
    }
  }
  return bytes;
}

}  // namespace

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

bool HasEightBitNames(ArchiveFormat format) {
  // 7z stores UTF-16 itself; every other format of the table may carry 8-bit names.
  return format != ArchiveFormat::kSevenZip;
}

std::u16string RecoverEightBitName(std::u16string_view name) {
  const bool escaped = std::any_of(name.begin(), name.end(), [](char16_t unit) {
    return unit >= kEscapeFirst && unit <= kEscapeLast;
  });
  if (!escaped) return std::u16string(name);
  std::u16string recovered;
  for (char byte : OriginalBytes(name)) {
    const auto value = static_cast<unsigned char>(byte);
    recovered += value < 0x80 ? static_cast<char16_t>(value) : kCodePage866[value - 0x80];
  }
  return recovered;
}

}  // namespace dorvane
