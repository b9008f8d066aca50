#include "archive/item_names.h"

#include <algorithm>

#include "platform/code_pages.h"
#include "platform/files.h"
#include "platform/path_parts.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "platform/unicode.h"

namespace dorvane {
namespace {

// The engine's UTF-8 decoder turns each byte that is not part of a UTF-8 sequence into
// U+EF80 + (byte - 0x80).
constexpr char16_t kEscapeFirst = 0xEF80;
constexpr char16_t kEscapeLast = 0xEFFF;

constexpr unsigned kDefaultOemCodePage = 866;

/// The OEM code page Windows pairs with each ANSI code page.
constexpr struct {
  unsigned ansi;
  unsigned oem;
} kOemOfAnsi[] = {
    {1250, 852}, {1251, 866}, {1252, 850}, {1253, 737}, {1254, 857}, {1255, 862}, {1256, 720},
    {1257, 775}, {874, 874},  {932, 932},  {936, 936},  {949, 949},  {950, 950},
};

/// True when the byte starts a double-byte character in a double-byte code page.
bool IsLeadByte(unsigned char byte, unsigned code_page) {
  switch (code_page) {
    case 932:
      return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950:
      return byte >= 0x81 && byte <= 0xFE;
    default:
      return false;
  }
}

/// The engine turns every "\\" of a stored path into "/", also the second byte of a
/// double-byte character that happens to be 0x5C: after a lead byte it is given back.
std::string RestoreTrailBytes(std::string bytes, unsigned code_page) {
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (!IsLeadByte(static_cast<unsigned char>(bytes[i]), code_page)) continue;
    if (bytes[i + 1] == '/') bytes[i + 1] = '\\';
    ++i;  // the trail byte
  }
  return bytes;
}

/// The bytes the engine decoded: escapes give their byte back, the text between them its UTF-8.
std::string OriginalBytes(std::u16string_view name) {
  std::string bytes;
  size_t text_start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    const bool escape = i < name.size() && name[i] >= kEscapeFirst && name[i] <= kEscapeLast;
    if (i < name.size() && !escape) continue;
    bytes += Utf8FromUtf16(name.substr(text_start, i - text_start));
    if (escape) bytes += static_cast<char>(name[i] - kEscapeFirst + 0x80);
    text_start = i + 1;
  }
  return bytes;
}

/// The oem_codepage setting, checked: a number of a code page the system decodes, ASCII as
/// ASCII, as a number or "CP" and a number.
std::optional<unsigned> CheckedOemCodePageSetting() {
  const std::optional<std::string> setting = Setting("oem_codepage");
  if (!setting) return std::nullopt;
  std::string digits = *setting;
  if (digits.size() > 2 && (digits[0] == 'C' || digits[0] == 'c') &&
      (digits[1] == 'P' || digits[1] == 'p')) {
    digits = digits.substr(2);
  }
  constexpr char kRequirement[] =
      "the number of a code page this system decodes, such as 866 or CP866";
  if (digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    RaiseSettingError("oem_codepage", *setting, kRequirement);
  }
  const auto number = static_cast<unsigned>(std::stoul(digits));
  if (DecodeCodePage("Az", number) != u"Az")
    RaiseSettingError("oem_codepage", *setting, kRequirement);
  return number;
}

/// Checked once: the setting is read once per load, and names are decoded by the thousand.
std::optional<unsigned> OemCodePageSetting() {
  static const std::optional<unsigned> setting = CheckedOemCodePageSetting();
  return setting;
}

}  // namespace

std::string SingleStreamItemName(std::string_view archive_path) {
  const std::string_view name = LastPart(archive_path, IsSeparatorOrDrive<char>);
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

unsigned OemCodePage() {
  if (const std::optional<unsigned> setting = OemCodePageSetting()) return *setting;
  const unsigned ansi = AnsiCodePage();
  for (const auto& pair : kOemOfAnsi) {
    if (pair.ansi == ansi) return pair.oem;
  }
  return kDefaultOemCodePage;
}

std::optional<std::u16string> RecoverEightBitName(std::u16string_view name) {
  const bool escaped = std::any_of(name.begin(), name.end(), [](char16_t unit) {
    return unit >= kEscapeFirst && unit <= kEscapeLast;
  });
  if (!escaped) return std::u16string(name);
  return RecoverEightBitBytes(OriginalBytes(name));
}

std::optional<std::u16string> RecoverEightBitBytes(std::string_view bytes) {
  const unsigned code_page = OemCodePage();
  return DecodeCodePage(RestoreTrailBytes(std::string(bytes), code_page), code_page);
}

}  // namespace dorvane
