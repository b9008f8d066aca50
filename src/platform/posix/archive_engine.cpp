#include "platform/archive_engine.h"

namespace dorvane {

std::vector<EngineCandidate> EngineCandidates() {
  // Debian's package p7zip-full installs the engine outside the library search path.
  return {{"7z.so", "7z.so"}, {"/usr/lib/p7zip/7z.so", "/usr/lib/p7zip/7z.so"}};
}

const char* EngineInstallAdvice() {
  return "install p7zip-full";
}

EngineHelpers::EngineHelpers(const DynamicLibrary& engine)
    : alloc_string_(engine.Symbol("SysAllocString")),
      free_string_(engine.Symbol("SysFreeString")),
      clear_variant_(engine.Symbol("VariantClear")) {}

bool EnginesBeforeModulePropertyAreUsable() {
  // p7zip before 7-Zip 15 gave IUnknown a virtual destructor: its tables do not fit ours.
  return false;
}

}  // namespace dorvane
