#include "archive/sevenzip/engine_library.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/error.h"
#include "platform/file_error.h"
#include "platform/files.h"
#include "platform/path_parts.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "platform/unicode.h"

namespace dorvane::sevenzip {
namespace {

using GetModulePropFn = HRESULT(DORVANE_COM*)(PROPID, PropVariant*);
constexpr PROPID kModuleInterfaceType = 0;

std::vector<EngineCandidate> Candidates() {
  if (std::optional<NativePath> configured = PathSetting("7z_library")) {
    return {{*configured, *configured}};
  }
  return EngineCandidates();
}

// The engine loaded once for the process: loading runs the engine's start-up (which changes
// the process umask for a moment) and binding writes its globals, so neither may run while
// another thread uses it. Freed by the unload hook, never by the run time's static destructors.
std::mutex g_engine_mutex;
std::shared_ptr<EngineLibrary>* g_engine = nullptr;

// Set when the process exits: the engine's own statics may be gone by the time this library's
// unload hook runs, so the engine is no longer asked to let go of its codecs then. (Exit
// handlers run before the libraries' unload hooks; when this library alone is unloaded its
// hook runs first, while the engine is whole.)
std::atomic<bool> g_process_exiting{false};
void NoteProcessExit() {
  g_process_exiting = true;
}

/// An error text of several paths, each of which reaches the host whole.
class MessageWithPaths {
 public:
  explicit MessageWithPaths(std::string_view text) { Add(text); }
  void Add(std::string_view text) {
    eight_bit_ += text;
    wide_ += FromAnsi(text);
  }
  void AddPath(const NativePath& path) {
    eight_bit_ += path.MessageText();
    wide_ += path.HostText();
  }
  [[noreturn]] void Raise() const { throw WideTextError(wide_, eight_bit_); }

 private:
  std::string eight_bit_;
  std::u16string wide_;
};

}  // namespace

EngineLibrary::EngineLibrary(DynamicLibrary library, NativePath path)
    : library_(std::move(library)), path_(std::move(path)) {}

std::shared_ptr<EngineLibrary> EngineLibrary::Load() {
  std::lock_guard lock(g_engine_mutex);
  if (g_engine != nullptr) return *g_engine;
  std::shared_ptr<EngineLibrary> engine = LoadFirstCandidate();
  g_engine = new std::shared_ptr<EngineLibrary>(engine);
  std::atexit(NoteProcessExit);
  return engine;
}

void EngineLibrary::ReleaseLoaded() {
  std::unique_ptr<std::shared_ptr<EngineLibrary>> released;
  {
    std::lock_guard lock(g_engine_mutex);
    released.reset(g_engine);
    g_engine = nullptr;
  }
  // Outside the lock: unloading the engine may run this library's own unload hook, which
  // comes back here.
}

std::shared_ptr<EngineLibrary> EngineLibrary::LoadFirstCandidate() {
  const bool configured = PathSetting("7z_library").has_value();
  // Every place tried with the loader's reason, so whoever reads it sees what to mend.
  MessageWithPaths failure("The archive engine could not be loaded from: ");
  bool first = true;
  for (const EngineCandidate& candidate : Candidates()) {
    DynamicLibrary library = DynamicLibrary::Load(candidate.path);
    if (!library) {
      failure.Add(first ? "" : ", ");
      failure.AddPath(candidate.path);
      failure.Add(" (" + library.LoadError() + ")");
      first = false;
      continue;
    }
    std::shared_ptr<EngineLibrary> engine(new EngineLibrary(std::move(library), candidate.name));
    engine->Bind();
    engine->AddCodecs();
    return engine;
  }
  if (configured) {
    const SettingSource source = SourceOfSetting("7z_library");
    if (source.variable.empty()) {
      failure.Add("; correct 7z_library in \"");
      failure.AddPath(source.file);
      failure.Add("\"");
    } else {
      failure.Add("; correct the environment variable " + source.variable);
    }
    failure.Add(", or unset it to use the installed engine");
  } else {
    failure.Add(std::string("; ") + EngineInstallAdvice() + " or set 7z_library");
  }
  failure.Raise();
}

void EngineLibrary::Bind() {
  create_object_ = reinterpret_cast<CreateObjectFn>(library_.Symbol("CreateObject"));
  if (create_object_ == nullptr) RaisePathError("", path_, " is not a 7z library");
  if (library_.Symbol("GetHandlerProperty") == nullptr) {
    RaisePathError("", path_, " is not a Format library");
  }
  helpers_ = std::make_unique<EngineHelpers>(library_);
  sys_alloc_string_ = reinterpret_cast<SysAllocStringFn>(helpers_->alloc_string());
  sys_free_string_ = reinterpret_cast<SysFreeStringFn>(helpers_->free_string());
  variant_clear_ = reinterpret_cast<VariantClearFn>(helpers_->clear_variant());
  const auto get_module_prop = reinterpret_cast<GetModulePropFn>(library_.Symbol("GetModuleProp"));
  if (sys_alloc_string_ == nullptr || sys_free_string_ == nullptr || variant_clear_ == nullptr) {
    RaisePathError("", path_, " is not a 7z library this program can use (exports are missing)");
  }
  if (get_module_prop == nullptr) {
    if (EnginesBeforeModulePropertyAreUsable()) return;
    RaisePathError("", path_, " is not a 7z library this program can use (exports are missing)");
  }
  PropVariant type{};
  // Objects of an engine whose IUnknown has a virtual destructor have a different table
  // layout; calling through ours would reach the wrong slots.
  if (get_module_prop(kModuleInterfaceType, &type) != kOk || type.vt != kVtUi4 || type.ui4 != 0) {
    variant_clear_(&type);
    RaisePathError("", path_, " is a 7z library with an interface layout this program cannot use");
  }
  // Without it p7zip's engine decodes 8-bit names by the process locale, which garbles them
  // in the C locale; with it they decode as UTF-8, and invalid bytes stay recoverable. (The
  // Windows engine has no such flag: it decodes with the system's code pages.)
  if (auto* force_utf8 = static_cast<bool*>(library_.Symbol("g_ForceToUTF8"))) *force_utf8 = true;
}

EngineLibrary::~EngineLibrary() {
  if (set_codecs_ != nullptr && !g_process_exiting) set_codecs_(nullptr);
}

void EngineLibrary::AddCodecs() {
  std::vector<uint64_t> decoded;
  if (const std::optional<MethodExports> own = MethodExports::Of(library_)) {
    decoded = DecodedMethodIds(*own, variant_clear_);
  }
  // Codecs/ beside the engine's file.
  const NativePath file_path = library_.FilePath();
  const NativeString& file = file_path.native();
  const size_t name_start =
      LastPartStart(std::basic_string_view<NativeChar>(file), IsSeparator<NativeChar>);
  const auto set_codecs = reinterpret_cast<SetCodecsFn>(library_.Symbol("SetCodecs"));
  if (name_start > 0 && set_codecs != nullptr) {
    codecs_ = ExternalCodecs::Load(
        JoinPath(NativePath::FromNative(file.substr(0, name_start)), "Codecs"), variant_clear_);
  }
  if (codecs_ && set_codecs(codecs_->info()) == kOk) {
    set_codecs_ = set_codecs;
    decoded.insert(decoded.end(), codecs_->decoded_method_ids().begin(),
                   codecs_->decoded_method_ids().end());
  } else if (codecs_) {
    set_codecs(nullptr);  // the engine lets go of whatever it took
    codecs_.reset();
  }
  decodes_rar_ = DecodesRar(decoded);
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
    const auto unit = static_cast<char32_t>(*text);
    if (unit <= 0xFFFF) {
      result += static_cast<char16_t>(unit);
    } else {  // a whole code point: its surrogate pair
      AppendUtf16(result, unit);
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
