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
    : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  std::swap(handle_, other.handle_);
  return *this;
}

DynamicLibrary::~DynamicLibrary() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

DynamicLibrary DynamicLibrary::Load(const NativePath& name) {
  return DynamicLibrary(::dlopen(name.native().c_str(), kLoadFlags));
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
