#include "library_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <stdexcept>

namespace dorvane::host {

LoadedLibrary::LoadedLibrary(const std::string& path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* message = dlerror();
    throw std::runtime_error("Cannot load " + path + ": " + (message ? message : "unknown error"));
  }
}

LoadedLibrary::~LoadedLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

void* LoadedLibrary::Export(const char* name) const {
  return dlsym(handle_, name);
}

std::string DefaultLibraryPath() {
  char buffer[PATH_MAX];
  ssize_t size = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string dir;
  if (size > 0) {
    std::string exe(buffer, static_cast<size_t>(size));
    dir = exe.substr(0, exe.rfind('/') + 1);
  }
  return dir + "libdorvane.so";
}

}  // namespace dorvane::host
