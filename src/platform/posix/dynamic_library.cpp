#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <link.h>

#include <utility>

namespace dorvane {
namespace {

// RTLD_LOCAL keeps the library's symbols out of the global scope; RTLD_DEEPBIND makes it
// prefer its own definitions. The sanitizers' run time cannot work with a deep-bound library.
#if defined(DORVANE_SANITIZED) || !defined(RTLD_DEEPBIND)
constexpr int kLoadFlags = RTLD_NOW | RTLD_LOCAL;
#else
constexpr int kLoadFlags = RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND;
#endif

}  // namespace

const char* LibraryFileSuffix() {
  return ".so";
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), load_error_(std::move(other.load_error_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  std::swap(handle_, other.handle_);
  std::swap(load_error_, other.load_error_);
  return *this;
}

DynamicLibrary::~DynamicLibrary() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

DynamicLibrary DynamicLibrary::Load(const NativePath& name) {
  DynamicLibrary library(::dlopen(name.native().c_str(), kLoadFlags));
  if (library.handle_ == nullptr) {
    const char* message = ::dlerror();
    library.load_error_ = message != nullptr ? message : "the loader gave no reason";
    // The loader starts with the name it was given, which the caller names already.
    const std::string named = name.native() + ": ";
    if (library.load_error_.starts_with(named)) library.load_error_.erase(0, named.size());
  }
  return library;
}

void* DynamicLibrary::Symbol(const char* name) const {
  return handle_ == nullptr ? nullptr : ::dlsym(handle_, name);
}

NativePath DynamicLibrary::FilePath() const {
  struct link_map* map = nullptr;
  if (handle_ == nullptr || ::dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr ||
      map->l_name == nullptr) {
    return {};
  }
  return NativePath(map->l_name);
}

}  // namespace dorvane
