// Version resources through the system's version service.
#include "platform/version_resource.h"

#include <windows.h>

#include "platform/windows/wide_path.h"

namespace dorvane {

std::optional<std::vector<uint8_t>> ReadVersionInfo(const NativePath& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(WidePath(path), &ignored);
  if (size == 0) return std::nullopt;
  std::vector<uint8_t> info(size, 0);
  if (!GetFileVersionInfoW(WidePath(path), 0, size, info.data())) return std::nullopt;
  return info;
}

std::optional<std::vector<uint8_t>> QueryVersionBytes(const std::vector<uint8_t>& info,
                                                      std::string_view sub_block) {
  // Sub-block paths are ASCII; the wide query goes with the wide read of the block.
  const std::wstring path(sub_block.begin(), sub_block.end());
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || value == nullptr) {
    return std::nullopt;
  }
  const auto* bytes = static_cast<const uint8_t*>(value);
  return std::vector<uint8_t>(bytes, bytes + length);
}

std::optional<std::u16string> QueryVersionText(const std::vector<uint8_t>& info,
                                               std::string_view sub_block) {
  // Sub-block paths are ASCII; the wide query hands the value over as it is stored.
  const std::wstring path(sub_block.begin(), sub_block.end());
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || value == nullptr) {
    return std::nullopt;
  }
  const auto* characters = static_cast<const wchar_t*>(value);
  std::u16string text;
  for (UINT i = 0; i < length && characters[i] != L'\0'; ++i) {
    text += static_cast<char16_t>(characters[i]);
  }
  return text;
}

}  // namespace dorvane
