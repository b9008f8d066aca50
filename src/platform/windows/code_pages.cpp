/*
 * Reports the system's ANSI code page, with 0 in place of UTF-8, and decodes text strictly from a
 * given code page.
 */
#include "platform/code_pages.h"

#include <windows.h>

namespace dorvane {

unsigned AnsiCodePage() {
  const UINT code_page = ::GetACP();
  return code_page == CP_UTF8 ? 0 : code_page;
}

std::optional<std::u16string> DecodeCodePage(std::string_view text, unsigned code_page) {
  // MultiByteToWideChar fails on a length of 0, so empty text would otherwise come out as
  // undecodable.
  if (text.empty()) return std::u16string();
  const int size = static_cast<int>(text.size());
  const int count =
      ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (count <= 0) return std::nullopt;
  std::u16string result(static_cast<size_t>(count), u'\0');
  ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), size,
                        reinterpret_cast<wchar_t*>(result.data()), count);
  return result;
}

}  // namespace dorvane
