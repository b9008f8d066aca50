/*
 * Loads a DLL and owns its module handle. A null handle means nothing is loaded, and the lookups
 * and the destructor test for it. Moving passes the handle on, so one object frees it.
 */
#include "platform/dynamic_library.h"

#include <windows.h>

#include <utility>

#include "platform/windows/wide_path.h"

namespace dorvane {

const char* LibraryFileSuffix() {
  return ".dll";
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  // After the swap the source holds the old module and frees it when it is destroyed.
  std::swap(handle_, other.handle_);
  return *this;
}

DynamicLibrary::~DynamicLibrary() {
  if (handle_ != nullptr) ::FreeLibrary(static_cast<HMODULE>(handle_));
}

DynamicLibrary DynamicLibrary::Load(const NativePath& name) {
  return DynamicLibrary(::LoadLibraryW(WidePath(name)));
}

void* DynamicLibrary::Symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
}

NativePath DynamicLibrary::FilePath() const {
  if (handle_ == nullptr) return {};
  return ModuleFilePath(static_cast<HMODULE>(handle_));
}

}  // namespace dorvane
