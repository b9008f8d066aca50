#include "platform/archive_engine.h"

#include "platform/files.h"
#include "platform/settings.h"

namespace dorvane {

std::vector<EngineCandidate> EngineCandidates() {
  constexpr const char* kBareName = "7z.dll";
  std::vector<EngineCandidate> candidates;
  if (const NativePath directory = LibraryDirectory(); !directory.empty()) {
    candidates.push_back({JoinPath(directory, kBareName), kBareName});
  }
  // Comes after the copy in the library's directory, and is the only candidate when that directory
  // is unknown.
  candidates.push_back({kBareName, kBareName});
  return candidates;
}

const char* EngineInstallAdvice() {
  return "put 7z.dll beside the library";
}

// The symbol lookups use strings_ and variants_, so the class must declare those two first:
// members are initialised in declaration order.
EngineHelpers::EngineHelpers(const DynamicLibrary&)
    : strings_(DynamicLibrary::Load("oleaut32.dll")),
      variants_(DynamicLibrary::Load("ole32.dll")),
      alloc_string_(strings_.Symbol("SysAllocString")),
      free_string_(strings_.Symbol("SysFreeString")),
      clear_variant_(variants_.Symbol("PropVariantClear")) {}

bool EnginesBeforeModulePropertyAreUsable() {
  return true;
}

}  // namespace dorvane
