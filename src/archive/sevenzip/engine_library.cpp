#include "archive/sevenzip/engine_library.h"

#include <cstdio>
#include <vector>

#include "platform/error.h"
#include "platform/settings.h"

namespace dorvane::sevenzip {
namespace {

using GetModulePropFn = HRESULT(DORVANE_COM*)(PROPID, PropVariant*);
constexpr PROPID kModuleInterfaceType = 0;

std::vector<EngineCandidate> Candidates() {
  if (std::optional<std::string> configured = Setting("7z_library")) {
    return {{*configured, *configured}};
  }
  return EngineCandidates();
}

}  // namespace

EngineLibrary::EngineLibrary(DynamicLibrary library, std::string path)
    : library_(std::move(library)), path_(std::move(path)) {}

std::shared_ptr<EngineLibrary> EngineLibrary::Load() {
  std::string tried;
  for (const EngineCandidate& candidate : Candidates()) {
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
  helpers_ = std::make_unique<EngineHelpers>(library_);
  sys_alloc_string_ = reinterpret_cast<SysAllocStringFn>(helpers_->alloc_string());
  sys_free_string_ = reinterpret_cast<SysFreeStringFn>(helpers_->free_string());
  variant_clear_ = reinterpret_cast<VariantClearFn>(helpers_->clear_variant());
  const auto get_module_prop = reinterpret_cast<GetModulePropFn>(library_.Symbol("GetModuleProp"));
  if (sys_alloc_string_ == nullptr || sys_free_string_ == nullptr || variant_clear_ == nullptr) {
    throw Error(path_ + " is not a 7z library this program can use (exports are missing)");
  }
  if (get_module_prop == nullptr) {
    if (EnginesBeforeModulePropertyAreUsable()) return;
    throw Error(path_ + " is not a 7z library this program can use (exports are missing)");
  }
  PropVariant type{};
  // Objects of an engine whose IUnknown has a virtual destructor have a different table
  // layout; calling through ours would reach the wrong slots.
  if (get_module_prop(kModuleInterfaceType, &type) != kOk || type.vt != kVtUi4 || type.ui4 != 0) {
    variant_clear_(&type);
    throw Error(path_ + " is a 7z library with an interface layout this program cannot use");
  }
  // Without it p7zip's engine decodes 8-bit names by the process locale, which garbles them
  // in the C locale; with it they decode as UTF-8, and invalid bytes stay recoverable. (The
  // Windows engine has no such flag: it decodes with the system's code pages.)
  if (auto* force_utf8 = static_cast<bool*>(library_.Symbol("g_ForceToUTF8"))) *force_utf8 = true;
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
