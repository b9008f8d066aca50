#include "platform/dynamic_library.h"

#include <windows.h>

#include <utility>

#include "platform/error.h"
#include "platform/windows/wide_path.h"

namespace dorvane {

const char* LibraryFileSuffix() {
  return ".dll";
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), load_error_(std::move(other.load_error_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  std::swap(handle_, other.handle_);
  std::swap(load_error_, other.load_error_);
  return *this;
}

DynamicLibrary::~DynamicLibrary() {
  if (handle_ != nullptr) ::FreeLibrary(static_cast<HMODULE>(handle_));
}

DynamicLibrary DynamicLibrary::Load(const NativePath& name) {
  DynamicLibrary library(::LoadLibraryW(WidePath(name)));
  if (library.handle_ == nullptr) library.load_error_ = SystemErrorText(LastSystemError());
  return library;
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
