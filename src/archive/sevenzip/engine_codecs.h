// Codec libraries that add methods to the engine (p7zip's "Codecs" folder beside the engine,
// where Debian's p7zip-rar puts the RAR decoders), offered to the engine's format handlers
// through its SetCodecs export, and the question which methods the engine then decodes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/sevenzip/engine_interfaces.h"
#include "platform/dynamic_library.h"

namespace dorvane::sevenzip {

/// The method ids of RAR's decoders: RAR 1.5, 2.x, 2.9 to 4, RAR5.
inline constexpr uint64_t kRarMethodIds[] = {0x40301, 0x40302, 0x40303, 0x40305};

/// The exports through which a library lists its methods and makes their coders.
struct MethodExports {
  using GetNumberOfMethodsFn = HRESULT(DORVANE_COM*)(uint32_t*);
  using GetMethodPropertyFn = HRESULT(DORVANE_COM*)(uint32_t, PROPID, PropVariant*);
  using CreateCoderFn = HRESULT(DORVANE_COM*)(uint32_t, const Guid*, void**);

  /// The exports of a library, or nothing when it lacks the listing ones.
  static std::optional<MethodExports> Of(const DynamicLibrary& library);

  GetNumberOfMethodsFn number_of_methods = nullptr;
  GetMethodPropertyFn method_property = nullptr;
  CreateCoderFn create_decoder = nullptr;
  CreateCoderFn create_encoder = nullptr;
};

/// The ids of the methods a library decodes. clear frees what the library returns in a
/// variant.
std::vector<uint64_t> DecodedMethodIds(const MethodExports& exports,
                                       HRESULT(DORVANE_COM* clear)(PropVariant*));

class CodecsInfo;

/// The codec libraries of one folder, loaded, with the object that offers their methods.
class ExternalCodecs {
 public:
  /// Loads every codec library in the folder; nothing when it holds none.
  static std::unique_ptr<ExternalCodecs> Load(const NativePath& directory,
                                              HRESULT(DORVANE_COM* clear)(PropVariant*));
  ~ExternalCodecs();

  /// The engine's view of the methods (ICompressCodecsInfo), without a reference of its own.
  ICompressCodecsInfo* info() const;
  const std::vector<uint64_t>& decoded_method_ids() const { return decoded_; }

 private:
  ExternalCodecs() = default;

  std::vector<DynamicLibrary> libraries_;
  std::vector<uint64_t> decoded_;
  CodecsInfo* info_ = nullptr;  // one reference, released when the object goes
};

/// True when every RAR method id is among the ids.
bool DecodesRar(const std::vector<uint64_t>& method_ids);

}  // namespace dorvane::sevenzip
