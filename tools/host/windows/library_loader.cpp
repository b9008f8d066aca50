/*
 * Loads the library with the Windows loader, looks up its exports and builds the default path
 * beside the running program. Paths go in as UTF-8 and are widened for the system calls; messages
 * and the default path are narrowed back. The module handle taken by the constructor serves Export
 * until the destructor frees it.
 */
#include <windows.h>

#include <stdexcept>
#include <string>

#include "library_loader.h"
#include "platform/unicode.h"

namespace dorvane::host {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

// The host's paths are UTF-8; Windows takes them as UTF-16.
std::wstring Wide(const std::string& utf8) {
  const std::u16string wide = Utf16FromUtf8(utf8);
  return std::wstring(reinterpret_cast<const wchar_t*>(wide.data()), wide.size());
}

std::string Narrow(const std::wstring& wide) {
  return Utf8FromUtf16(
      std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

std::string LoaderMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  // With the allocate flag the call stores a new buffer's address through this argument, hence the
  // cast; that buffer must go back through LocalFree.
  const DWORD size =
      FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text =
      size > 0 ? Narrow(std::wstring(buffer, size)) : "error " + std::to_string(code);
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

LoadedLibrary::LoadedLibrary(const std::string& path) {
  handle_ = LoadLibraryW(Wide(path).c_str());
  if (handle_ == nullptr) {
    throw std::runtime_error("Cannot load " + path + ": " + LoaderMessage(GetLastError()));
  }
}

LoadedLibrary::~LoadedLibrary() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

void* LoadedLibrary::Export(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

const char kLibraryFileName[] = "dorvane.dll";

std::string DefaultLibraryPath() {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  // A path too long for the buffer returns MAX_PATH and is dropped, as is a failure's 0. The
  // directory is then empty and the bare file name is returned.
  std::wstring exe(buffer, length < MAX_PATH ? length : 0);
  const size_t separator = exe.find_last_of(L"\\/");
  const std::wstring dir = separator == std::wstring::npos ? L"" : exe.substr(0, separator + 1);
  return Narrow(dir) + kLibraryFileName;
}

}  // namespace dorvane::host
