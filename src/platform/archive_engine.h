// What differs between systems in finding and binding the archive engine: where it is looked
// for, where its string and variant helpers come from, and its calling convention.
#pragma once

#include <string>
#include <vector>

#include "platform/dynamic_library.h"

// The engine's interfaces and exports use the system's COM calling convention.
#if defined(_WIN32)
#define DORVANE_COM __stdcall
#else
#define DORVANE_COM
#endif

namespace dorvane {

/// A file to try as the engine, and the name its errors give it.
struct EngineCandidate {
  NativePath path;
  NativePath name;
};

/// Where the engine is looked for when no setting names it, in order: on Windows 7z.dll
/// beside this library (the system search looks in the host program's directory and the
/// current one, not in this library's), then through the system search; on POSIX 7z.so
/// through the system search, then where the distribution installs it.
std::vector<EngineCandidate> EngineCandidates();

/// What to do when no engine loads, for the error that says so: "install p7zip-full" on
/// Debian, where to put 7z.dll on Windows.
const char* EngineInstallAdvice();

/// The string and variant helpers for what the engine allocates or frees: on Windows the
/// system's OLE functions, which the engine uses itself; elsewhere the engine's own exports.
/// The addresses stay valid while this object and the engine live.
class EngineHelpers {
 public:
  explicit EngineHelpers(const DynamicLibrary& engine);
  EngineHelpers(EngineHelpers&&) = default;
  EngineHelpers& operator=(EngineHelpers&&) = default;

  void* alloc_string() const { return alloc_string_; }    // BSTR (const wchar_t*)
  void* free_string() const { return free_string_; }      // void (BSTR)
  void* clear_variant() const { return clear_variant_; }  // HRESULT (PROPVARIANT*)

 private:
  DynamicLibrary strings_;
  DynamicLibrary variants_;
  void* alloc_string_ = nullptr;
  void* free_string_ = nullptr;
  void* clear_variant_ = nullptr;
};

/// True where an engine without the module property (older than 7-Zip 15) still has the
/// system's COM table layout: on Windows every engine has it.
bool EnginesBeforeModulePropertyAreUsable();

}  // namespace dorvane
