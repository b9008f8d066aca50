// The loaded engine library: its exports, resolved once at load, and the string and variant
// helpers that must come from the engine itself (it frees what it is handed).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "archive/sevenzip/engine_codecs.h"
#include "archive/sevenzip/engine_interfaces.h"
#include "platform/archive_engine.h"
#include "platform/dynamic_library.h"

namespace dorvane::sevenzip {

class EngineLibrary {
 public:
  /// The engine of the process, loaded and bound by the first call from any thread and kept
  /// until ReleaseLoaded: the 7z_library setting when given, else (on Windows) the engine
  /// beside this library, else the bare library name through the system search, else the
  /// distribution's location. Raises Error naming the file tried last when none loads or the
  /// library is not a usable engine; a later call tries again.
  static std::shared_ptr<EngineLibrary> Load();
  /// Drops the process's reference (at unload); the library goes with its last user.
  static void ReleaseLoaded();
  ~EngineLibrary();
  EngineLibrary(const EngineLibrary&) = delete;
  EngineLibrary& operator=(const EngineLibrary&) = delete;

  /// True when the engine, with its codec libraries, decompresses every RAR method.
  bool decodes_rar() const { return decodes_rar_; }

  /// Makes an engine object of a format class for an interface; raises Error with the
  /// engine's result when it refuses.
  void* CreateObject(const Guid& class_id, const Guid& iid) const;

  /// A BSTR allocated by the engine, for strings the engine takes ownership of.
  BSTR AllocString(std::u16string_view text) const;
  void FreeString(BSTR text) const;
  void ClearVariant(PropVariant* value) const;

  const NativePath& path() const { return path_; }

 private:
  using CreateObjectFn = HRESULT(DORVANE_COM*)(const Guid*, const Guid*, void**);
  using SysAllocStringFn = BSTR(DORVANE_COM*)(const wchar_t*);
  using SysFreeStringFn = void(DORVANE_COM*)(BSTR);
  using VariantClearFn = HRESULT(DORVANE_COM*)(PropVariant*);

  using SetCodecsFn = HRESULT(DORVANE_COM*)(ICompressCodecsInfo*);

  EngineLibrary(DynamicLibrary library, NativePath path);
  static std::shared_ptr<EngineLibrary> LoadFirstCandidate();
  void Bind();
  /// Offers the codec libraries beside the engine to its handlers and learns what it decodes.
  void AddCodecs();

  // Declared first, so that it goes after the engine that uses it.
  std::unique_ptr<ExternalCodecs> codecs_;
  DynamicLibrary library_;
  std::unique_ptr<EngineHelpers> helpers_;  // where the string and variant helpers come from
  NativePath path_;                         // as errors name it
  CreateObjectFn create_object_ = nullptr;
  SysAllocStringFn sys_alloc_string_ = nullptr;
  SysFreeStringFn sys_free_string_ = nullptr;
  VariantClearFn variant_clear_ = nullptr;
  SetCodecsFn set_codecs_ = nullptr;  // set while the engine holds codecs_
  bool decodes_rar_ = false;
};

/// Text of an engine result code.
std::string EngineResultText(HRESULT result);

/// Engine wide text (wchar_t holding UTF-16 units) to UTF-16 and back.
std::u16string FromEngineText(const wchar_t* text);
std::wstring ToEngineText(std::u16string_view text);

/// A PROPVARIANT the engine fills, cleared through the engine when it goes.
class ScopedVariant {
 public:
  explicit ScopedVariant(const EngineLibrary& engine) : engine_(engine), value_{} {}
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;
  ~ScopedVariant() { engine_.ClearVariant(&value_); }

  PropVariant* get() { return &value_; }
  const PropVariant& operator*() const { return value_; }
  const PropVariant* operator->() const { return &value_; }

 private:
  const EngineLibrary& engine_;
  PropVariant value_;
};

/// One counted reference to an engine interface.
template <class Interface>
class ComPtr {
 public:
  ComPtr() = default;
  /// Takes over a reference the caller already holds.
  explicit ComPtr(Interface* held) : pointer_(held) {}
  ComPtr(ComPtr&& other) noexcept : pointer_(other.pointer_) { other.pointer_ = nullptr; }
  ComPtr& operator=(ComPtr&& other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() { Reset(); }

  void Reset() {
    if (pointer_ != nullptr) std::exchange(pointer_, nullptr)->Release();
  }
  Interface* get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

 private:
  Interface* pointer_ = nullptr;
};

}  // namespace dorvane::sevenzip
