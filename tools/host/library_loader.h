// Loading the add-in library by path and finding its exports.
#pragma once

#include <string>

namespace dorvane::host {

/// A loaded shared library, unloaded when the object goes.
class LoadedLibrary {
 public:
  /// Loads the library; raises std::runtime_error with the loader's message on failure.
  explicit LoadedLibrary(const std::string& path);
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  ~LoadedLibrary();

  /// The address of the export, or null when the library has none of that name.
  void* Export(const char* name) const;

 private:
  void* handle_ = nullptr;
};

/// The file name of the library on this system.
extern const char kLibraryFileName[];

/// The library beside the running program (a build), else the one of the installed tree.
std::string DefaultLibraryPath();

}  // namespace dorvane::host
