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
  if (text.empty()) return {};
  const int length = CheckedLength(text.size());
  const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  if (size <= 0) return {};
  std::u16string out(static_cast<size_t>(size), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), length, reinterpret_cast<wchar_t*>(out.data()), size);
  return out;
}

std::u16string FromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int length = CheckedLength(text.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (size <= 0) return {};
  std::u16string out(static_cast<size_t>(size), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, reinterpret_cast<wchar_t*>(out.data()),
                      size);
  return out;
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
