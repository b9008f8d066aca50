/*
 * Loads the codec libraries found in one folder and presents their methods to the engine as a
 * single list. Each library's exports are looked up first, its decodable method ids are gathered
 * next, and then all the exports go into one object that maps a running index back to a library
 * and that library's own index. EngineLibrary passes this object to the engine's SetCodecs and
 * adds the gathered ids to the engine's own before asking DecodesRar. The exports are bare
 * function pointers into the libraries, so the libraries must stay loaded for as long as the
 * object is in use.
 */
#include "archive/sevenzip/engine_codecs.h"

#include <algorithm>

#include "archive/sevenzip/engine_object.h"
#include "platform/dynamic_library.h"
#include "platform/files.h"

namespace dorvane::sevenzip {
namespace {

// Method property ids.
constexpr PROPID kMethodId = 0;
constexpr PROPID kMethodDecoderIsAssigned = 7;

}  // namespace

std::optional<MethodExports> MethodExports::Of(const DynamicLibrary& library) {
  MethodExports exports;
  exports.number_of_methods =
      reinterpret_cast<GetNumberOfMethodsFn>(library.Symbol("GetNumberOfMethods"));
  exports.method_property =
      reinterpret_cast<GetMethodPropertyFn>(library.Symbol("GetMethodProperty"));
  exports.create_decoder = reinterpret_cast<CreateCoderFn>(library.Symbol("CreateDecoder"));
  exports.create_encoder = reinterpret_cast<CreateCoderFn>(library.Symbol("CreateEncoder"));
  // Only the listing exports are required; a missing coder export stays null and CodecsInfo
  // answers kNotImplemented for it.
  if (exports.number_of_methods == nullptr || exports.method_property == nullptr) {
    return std::nullopt;
  }
  return exports;
}

std::vector<uint64_t> DecodedMethodIds(const MethodExports& exports,
                                       HRESULT(DORVANE_COM* clear)(PropVariant*)) {
  std::vector<uint64_t> ids;
  uint32_t count = 0;
  if (exports.number_of_methods(&count) != kOk) return ids;
  for (uint32_t i = 0; i < count; ++i) {
    // Zeroed variants have type kVtEmpty, so both can be cleared below even if a call failed and
    // wrote nothing.
    PropVariant id{};
    PropVariant decoder{};
    const bool has_id = exports.method_property(i, kMethodId, &id) == kOk && id.vt == kVtUi8;
    // A method that does not say is assigned both ways, as the engine reads it.
    const bool decodes = exports.method_property(i, kMethodDecoderIsAssigned, &decoder) != kOk ||
                         decoder.vt != kVtBool || decoder.boolean != 0;
    if (has_id && decodes) ids.push_back(id.ui8);
    clear(&id);
    clear(&decoder);
  }
  return ids;
}

// One missing id is enough for false: a list with 0x40301, 0x40302 and 0x40303 but not 0x40305
// fails. Order and duplicates do not matter, so lists from several libraries can simply be joined.
bool DecodesRar(const std::vector<uint64_t>& method_ids) {
  return std::all_of(std::begin(kRarMethodIds), std::end(kRarMethodIds), [&](uint64_t rar) {
    return std::find(method_ids.begin(), method_ids.end(), rar) != method_ids.end();
  });
}

/// The methods of all codec libraries, numbered one after the other.
class CodecsInfo final : public EngineObject<CodecsInfo, ICompressCodecsInfo> {
 public:
  struct Method {
    // Points into exports_, which must not grow or shrink after the constructor.
    const MethodExports* exports;
    uint32_t index;  // within its library
  };
  explicit CodecsInfo(std::vector<MethodExports> exports) : exports_(std::move(exports)) {
    for (const MethodExports& library : exports_) {
      uint32_t count = 0;
      // A library that cannot count its methods takes no numbers, so the next one continues
      // without a gap.
      if (library.number_of_methods(&count) != kOk) continue;
      // With libraries of 3 and 2 methods, overall index 3 becomes index 0 of the second library.
      for (uint32_t i = 0; i < count; ++i) methods_.push_back({&library, i});
    }
  }
  static bool Offers(const Guid& iid) { return iid == ICompressCodecsInfo::kIid; }

  HRESULT DORVANE_COM GetNumMethods(uint32_t* count) override {
    if (count == nullptr) return kInvalidArgument;
    *count = static_cast<uint32_t>(methods_.size());
    return kOk;
  }
  HRESULT DORVANE_COM GetProperty(uint32_t index, PROPID id, PropVariant* value) override {
    if (index >= methods_.size() || value == nullptr) return kInvalidArgument;
    return methods_[index].exports->method_property(methods_[index].index, id, value);
  }
  HRESULT DORVANE_COM CreateDecoder(uint32_t index, const Guid* iid, void** coder) override {
    if (index >= methods_.size() || methods_[index].exports->create_decoder == nullptr) {
      return kNotImplemented;
    }
    return methods_[index].exports->create_decoder(methods_[index].index, iid, coder);
  }
  HRESULT DORVANE_COM CreateEncoder(uint32_t index, const Guid* iid, void** coder) override {
    if (index >= methods_.size() || methods_[index].exports->create_encoder == nullptr) {
      return kNotImplemented;
    }
    return methods_[index].exports->create_encoder(methods_[index].index, iid, coder);
  }

 private:
  std::vector<MethodExports> exports_;
  std::vector<Method> methods_;
};

std::unique_ptr<ExternalCodecs> ExternalCodecs::Load(const NativePath& directory,
                                                     HRESULT(DORVANE_COM* clear)(PropVariant*)) {
  std::unique_ptr<ExternalCodecs> codecs(new ExternalCodecs);
  std::vector<MethodExports> exports;
  for (const DirectoryEntry& entry : ListDirectory(directory)) {
    if (!entry.is_regular ||
        !NativePath::FromNative(entry.name).MessageText().ends_with(LibraryFileSuffix()))
      continue;
    DynamicLibrary library =
        DynamicLibrary::Load(JoinPath(directory, NativePath::FromNative(entry.name)));
    // A file that does not load or lists no methods is passed over, so one bad file does not cost
    // the others.
    if (!library) continue;
    const std::optional<MethodExports> found = MethodExports::Of(library);
    if (!found) continue;
    const std::vector<uint64_t> ids = DecodedMethodIds(*found, clear);
    codecs->decoded_.insert(codecs->decoded_.end(), ids.begin(), ids.end());
    exports.push_back(*found);
    // Moved in last, after its exports and ids were read; keeping it here keeps the copied
    // function pointers valid.
    codecs->libraries_.push_back(std::move(library));
  }
  if (exports.empty()) return nullptr;
  codecs->info_ = new CodecsInfo(std::move(exports));
  return codecs;
}

ExternalCodecs::~ExternalCodecs() {
  // Runs before the members are destroyed, so this reference is dropped while libraries_ still
  // holds the libraries. It is null when Load found no codec library.
  if (info_ != nullptr) info_->Release();
}

ICompressCodecsInfo* ExternalCodecs::info() const {
  return info_;
}

}  // namespace dorvane::sevenzip
