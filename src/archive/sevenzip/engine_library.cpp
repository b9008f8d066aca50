#include "archive/sevenzip/engine_library.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/error.h"
#include "platform/settings.h"

namespace dorvane::sevenzip {
namespace {

#if defined(_WIN32)
constexpr const char* kBareName = "7z.dll";
const std::vector<std::string> kFallbackLocations;
#else
constexpr const char* kBareName = "7z.so";
// Debian's package p7zip-full installs the engine outside the library search path.
const std::vector<std::string> kFallbackLocations{"/usr/lib/p7zip/7z.so"};
#endif

using GetModulePropFn = HRESULT(DORVANE_COM*)(PROPID, PropVariant*);
constexpr PROPID kModuleInterfaceType = 0;

/// A file to try, and the name errors give it.
struct Candidate {
  std::string path;
  std::string name;
};

std::vector<Candidate> Candidates() {
  if (std::optional<std::string> configured = Setting("7z_library")) {
    return {{*configured, *configured}};
  }
  std::vector<Candidate> candidates;
#if defined(_WIN32)
  // The engine deployed beside the library first: the system search looks in the host
  // program's directory and the current one, not in this library's.
  if (const std::string directory = LibraryDirectory(); !directory.empty()) {
    candidates.push_back({directory + kBareName, kBareName});
  }
#endif
  candidates.push_back({kBareName, kBareName});
  for (const std::string& location : kFallbackLocations) candidates.push_back({location, location});
  return candidates;
}

// The engine loaded once for the process: loading runs the engine's start-up (which changes
// the process umask for a moment) and binding writes its globals, so neither may run while
// another thread uses it. Freed by the unload hook, never by the run time's static destructors.
std::mutex g_engine_mutex;
std::shared_ptr<EngineLibrary>* g_engine = nullptr;

}  // namespace

EngineLibrary::EngineLibrary(DynamicLibrary library, std::string path)
    : library_(std::move(library)), path_(std::move(path)) {}

std::shared_ptr<EngineLibrary> EngineLibrary::Load() {
  std::lock_guard lock(g_engine_mutex);
  if (g_engine != nullptr) return *g_engine;
  std::shared_ptr<EngineLibrary> engine = LoadFirstCandidate();
  g_engine = new std::shared_ptr<EngineLibrary>(engine);
  return engine;
}

void EngineLibrary::ReleaseLoaded() {
  std::lock_guard lock(g_engine_mutex);
  delete g_engine;
  g_engine = nullptr;
}

std::shared_ptr<EngineLibrary> EngineLibrary::LoadFirstCandidate() {
  std::string tried;
  for (const Candidate& candidate : Candidates()) {
    tried = candidate.name;
    DynamicLibrary library = DynamicLibrary::Load(candidate.path);
    if (!library) continue;
    std::shared_ptr<EngineLibrary> engine(new EngineLibrary(std::move(library), candidate.name));
    engine->Bind();
    return engine;
  }
  throw Error("Error loading library " + tried);
}

void EngineLibrary::Bind() {
  create_object_ = reinterpret_cast<CreateObjectFn>(library_.Symbol("CreateObject"));
  if (create_object_ == nullptr) throw Error(path_ + " is not a 7z library");
  if (library_.Symbol("GetHandlerProperty") == nullptr) {
    throw Error(path_ + " is not a Format library");
  }
#if defined(_WIN32)
  // The Windows engine keeps its strings and variants with the system's OLE functions.
  strings_library_ = DynamicLibrary::Load("oleaut32.dll");
  variants_library_ = DynamicLibrary::Load("ole32.dll");
  const DynamicLibrary& strings = strings_library_;
  const DynamicLibrary& variants = variants_library_;
  const char* const variant_clear_name = "PropVariantClear";
#else
  // The engine brings its own, and frees what it is handed with them.
  const DynamicLibrary& strings = library_;
  const DynamicLibrary& variants = library_;
  const char* const variant_clear_name = "VariantClear";
#endif
  sys_alloc_string_ = reinterpret_cast<SysAllocStringFn>(strings.Symbol("SysAllocString"));
  sys_free_string_ = reinterpret_cast<SysFreeStringFn>(strings.Symbol("SysFreeString"));
  variant_clear_ = reinterpret_cast<VariantClearFn>(variants.Symbol(variant_clear_name));
  const auto get_module_prop = reinterpret_cast<GetModulePropFn>(library_.Symbol("GetModuleProp"));
  if (sys_alloc_string_ == nullptr || sys_free_string_ == nullptr || variant_clear_ == nullptr) {
    throw Error(path_ + " is not a 7z library this program can use (exports are missing)");
  }
#if defined(_WIN32)
  // Windows engines before the module property all have the system's COM table layout.
  if (get_module_prop == nullptr) return;
#else
  if (get_module_prop == nullptr) {
    throw Error(path_ + " is not a 7z library this program can use (exports are missing)");
  }
#endif
  PropVariant type{};
  // Objects of an engine whose IUnknown has a virtual destructor have a different table
  // layout; calling through ours would reach the wrong slots.
  if (get_module_prop(kModuleInterfaceType, &type) != kOk || type.vt != kVtUi4 || type.ui4 != 0) {
    variant_clear_(&type);
    throw Error(path_ + " is a 7z library with an interface layout this program cannot use");
  }
#if !defined(_WIN32)
  // Without it the engine decodes 8-bit names by the process locale, which garbles them in
  // the C locale; with it they decode as UTF-8, and invalid bytes stay recoverable.
  if (auto* force_utf8 = static_cast<bool*>(library_.Symbol("g_ForceToUTF8"))) *force_utf8 = true;
#endif
}

void* EngineLibrary::CreateObject(const Guid& class_id, const Guid& iid) const {
  void* object = nullptr;
  const HRESULT result = create_object_(&class_id, &iid, &object);
  if (result != kOk || object == nullptr) throw Error(EngineResultText(result));
  return object;
}

BSTR EngineLibrary::AllocString(std::u16string_view text) const {
  const std::wstring wide = ToEngineText(text);
  return sys_alloc_string_(wide.c_str());
}

void EngineLibrary::FreeString(BSTR text) const {
  if (text != nullptr) sys_free_string_(text);
}

void EngineLibrary::ClearVariant(PropVariant* value) const {
  variant_clear_(value);
}

std::string EngineResultText(HRESULT result) {
  switch (result) {
    case kNotImplemented:
      return "Not implemented";
    case kNoInterface:
      return "No such interface supported";
    case kAbort:
      return "Operation aborted";
    case kFail:
      return "Unspecified error";
    case kOutOfMemory:
      return "Not enough memory resources are available";
    case kInvalidArgument:
      return "The parameter is incorrect";
    case kClassNotAvailable:
      return "ClassFactory cannot supply requested class";
    case kOk:
      return "The engine made no object";
    default:
      break;
  }
  const uint32_t code = static_cast<uint32_t>(result);
  if ((code & 0xFFFF0000u) == 0x80070000u) return SystemErrorText(static_cast<int>(code & 0xFFFF));
  char text[32];
  std::snprintf(text, sizeof text, "Error 0x%08X", code);
  return text;
}

std::u16string FromEngineText(const wchar_t* text) {
  std::u16string result;
  if (text == nullptr) return result;
  // The engine keeps UTF-16 units in its wide characters, whatever their width.
  for (; *text != 0; ++text) {
    const auto unit = static_cast<uint32_t>(*text);
    if (unit <= 0xFFFF) {
      result += static_cast<char16_t>(unit);
    } else if (unit <= 0x10FFFF) {  // a whole code point: split it into its surrogate pair
      result += static_cast<char16_t>(0xD800 + ((unit - 0x10000) >> 10));
      result += static_cast<char16_t>(0xDC00 + ((unit - 0x10000) & 0x3FF));
    } else {
      result += u'\uFFFD';
    }
  }
  return result;
}

std::wstring ToEngineText(std::u16string_view text) {
  std::wstring result;
  result.reserve(text.size());
  for (char16_t unit : text) result += static_cast<wchar_t>(unit);
  return result;
}

}  // namespace dorvane::sevenzip
