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

const char kLibraryFileName[] = "libdorvane.so";

std::string DefaultLibraryPath() {
  char buffer[PATH_MAX];
  ssize_t size = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string dir;
  if (size > 0) {
    std::string exe(buffer, static_cast<size_t>(size));
    dir = exe.substr(0, exe.rfind('/') + 1);
  }
  // A build keeps the library beside the program; an installed tree keeps it in its library
  // directory, found from the program's own place so that the tree may be moved.
  const std::string beside = dir + kLibraryFileName;
  if (access(beside.c_str(), F_OK) == 0) return beside;
  return dir + DORVANE_LIBRARY_DIR_FROM_PROGRAM "/" + kLibraryFileName;
}

}  // namespace dorvane::host
