#include "platform/text.h"

#include <windows.h>

#include <climits>

#include "platform/error.h"

namespace dorvane {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");

int CheckedLength(size_t size) {
  if (size > INT_MAX) throw Error("The text is too long to convert");
  return static_cast<int>(size);
}

/// 8-bit text of the code page to UTF-16 with the flags; nothing when the system refuses it.
std::optional<std::u16string> Widened(UINT code_page, DWORD flags, std::string_view text) {
  if (text.empty()) return std::u16string();
  const int length = CheckedLength(text.size());
  const int size = MultiByteToWideChar(code_page, flags, text.data(), length, nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::u16string out(static_cast<size_t>(size), u'\0');
  if (MultiByteToWideChar(code_page, flags, text.data(), length,
                          reinterpret_cast<wchar_t*>(out.data()), size) != size) {
    return std::nullopt;
  }
  return out;
}

}  // namespace

// The ANSI code page with no flags: the system maps a character the page lacks to its
// best-fit equivalent or to the page's default character.
std::string ToAnsi(std::u16string_view text) {
  if (text.empty()) return {};
  const auto* units = reinterpret_cast<const wchar_t*>(text.data());
  const int length = CheckedLength(text.size());
  const int size = WideCharToMultiByte(CP_ACP, 0, units, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, units, length, out.data(), size, nullptr, nullptr);
  return out;
}

std::u16string FromAnsi(std::string_view text) {
  return Widened(CP_ACP, 0, text).value_or(std::u16string());
}

std::optional<std::string> ToAnsiExact(std::u16string_view text) {
  if (text.empty()) return std::string();
  const auto* units = reinterpret_cast<const wchar_t*>(text.data());
  const int length = CheckedLength(text.size());
  // No best fit and no default character; a UTF-8 ANSI code page takes neither flag nor the
  // default-character answer, and refuses invalid text instead.
  const bool utf8 = GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  BOOL* used_default_answer = utf8 ? nullptr : &used_default;
  const int size =
      WideCharToMultiByte(CP_ACP, flags, units, length, nullptr, 0, nullptr, used_default_answer);
  if (size <= 0 || used_default) return std::nullopt;
  std::string out(static_cast<size_t>(size), '\0');
  if (WideCharToMultiByte(CP_ACP, flags, units, length, out.data(), size, nullptr,
                          used_default_answer) != size ||
      used_default) {
    return std::nullopt;
  }
  if (FromAnsi(out) != text) return std::nullopt;
  return out;
}

std::optional<std::u16string> FromAnsiExact(std::string_view text) {
  return Widened(CP_ACP, MB_ERR_INVALID_CHARS, text);
}

std::string CodePageOrigin() {
  return "the ANSI code page of the user's locale";
}

std::string UpperAnsi(std::string_view text) {
  std::string out(text);
  if (out.empty()) return out;
  CharUpperBuffA(out.data(), static_cast<DWORD>(CheckedLength(out.size())));
  return out;
}

std::string CodePageName() {
  return "CP" + std::to_string(GetACP());
}

}  // namespace dorvane
