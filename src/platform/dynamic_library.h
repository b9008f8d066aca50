// Loading a shared library at run time and finding its exports.
#pragma once

#include <string>

#include "platform/native_path.h"

namespace dorvane {

/// The ending of a loadable library's file name on this system: ".dll" on Windows, ".so" on
/// POSIX.
const char* LibraryFileSuffix();

/// A loaded library, unloaded when the object goes.
class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  ~DynamicLibrary();

  /// Loads the library by path, or by bare name through the system's library search. The
  /// library's own symbols are bound before any of the host process's, so a host that
  /// exports a name the library also uses cannot interpose. A failure gives an object that is
  /// not loaded, with the loader's own message.
  static DynamicLibrary Load(const NativePath& name);

  explicit operator bool() const { return handle_ != nullptr; }
  /// Why the library did not load, in the loader's words (dlerror, FormatMessage).
  const std::string& LoadError() const { return load_error_; }

  /// The address of an exported function or datum, or null when it has no such export.
  void* Symbol(const char* name) const;

  /// The file the system loaded, as a full path (a bare name is resolved by the search);
  /// empty when not loaded or unknown.
  NativePath FilePath() const;

 private:
  explicit DynamicLibrary(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
  std::string load_error_;
};

}  // namespace dorvane
