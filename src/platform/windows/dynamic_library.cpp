#include "platform/dynamic_library.h"

#include <windows.h>

#include <utility>

namespace dorvane {

const char* LibraryFileSuffix() {
  return ".dll";
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  std::swap(handle_, other.handle_);
  return *this;
}

DynamicLibrary::~DynamicLibrary() {
  if (handle_ != nullptr) ::FreeLibrary(static_cast<HMODULE>(handle_));
}

DynamicLibrary DynamicLibrary::Load(const std::string& name) {
  return DynamicLibrary(::LoadLibraryA(name.c_str()));
}

void* DynamicLibrary::Symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
}

std::string DynamicLibrary::FilePath() const {
  if (handle_ == nullptr) return std::string();
  char path[MAX_PATH * 2];
  const DWORD length = ::GetModuleFileNameA(static_cast<HMODULE>(handle_), path, sizeof path);
  if (length == 0 || length >= sizeof path) return std::string();
  return std::string(path, length);
}

}  // namespace dorvane
