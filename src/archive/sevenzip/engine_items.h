// What extraction needs to know of an archive's items, read through the engine's properties.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "archive/item_sink.h"
#include "archive/sevenzip/engine_library.h"
#include "archive/zip_plan.h"

namespace dorvane::sevenzip {

/// The engine's view of one item, read through its properties.
struct ItemFacts {
  std::u16string path;
  std::u16string stored_path;  // as the engine gives it, for messages
  bool has_path = false;
  bool name_lost = false;  // its 8-bit name is not valid in the OEM code page
  ItemKind kind = ItemKind::kFile;
  std::u16string link_target;
  bool encrypted = false;
};

/// Reads what extraction needs to know of an item from the engine's properties.
class ItemProperties {
 public:
  /// eight_bit_names: the format stores names in the OEM code page, which the engine decoded
  /// as Latin-1.
  ItemProperties(const EngineLibrary& engine, IInArchive* archive, bool eight_bit_names)
      : engine_(engine), archive_(archive), eight_bit_names_(eight_bit_names) {}

  ItemFacts FactsOf(uint32_t index);
  std::optional<std::u16string> HardLinkTarget(uint32_t index);
  ItemKind KindOf(uint32_t index);
  bool BoolProperty(uint32_t index, PROPID id);
  std::optional<uint32_t> UInt32Property(uint32_t index, PROPID id);
  std::optional<uint64_t> UInt64Property(uint32_t index, PROPID id);
  std::u16string TextProperty(uint32_t index, PROPID id);

 private:
  const EngineLibrary& engine_;
  IInArchive* archive_;
  bool eight_bit_names_;
};

/// The place of every item from first on, by index (those before first have none); nothing
/// when a link, an item without a path or a name that cannot be converted makes the places
/// depend on the order of extraction.
std::optional<std::vector<ItemPlace>> PlacesOfItems(ItemProperties& properties, uint32_t first,
                                                    uint32_t count);

}  // namespace dorvane::sevenzip
