/*
 * Turns the variants the engine returns for an item into typed facts, and those facts into places
 * for a whole range of items. Each property read asks the engine afresh and takes a failed call or
 * an unexpected variant type as an absent value, so nothing is cached between calls. FactsOf
 * settles the item's kind first, because the kind decides which link property is read.
 * PlacesOfItems builds on FactsOf and gives up as a whole when one item rules out places.
 */
#include "archive/sevenzip/engine_items.h"

#include <exception>

#include "archive/item_names.h"

namespace dorvane::sevenzip {
namespace {

constexpr uint32_t kPosixTypeMask = 0xF000;
constexpr uint32_t kPosixRegular = 0x8000;
constexpr uint32_t kPosixDirectory = 0x4000;
constexpr uint32_t kPosixSymbolicLink = 0xA000;

}  // namespace

ItemFacts ItemProperties::FactsOf(uint32_t index) {
  ItemFacts facts;
  {
    ScopedVariant path(engine_);
    if (archive_->GetProperty(index, kpidPath, path.get()) == kOk && path->vt == kVtBstr &&
        path->bstr != nullptr) {
      facts.path = FromEngineText(path->bstr);
      facts.stored_path = facts.path;
      facts.has_path = true;
      if (eight_bit_names_) {
        std::optional<std::u16string> recovered = RecoverEightBitName(facts.path);
        // A failed recovery leaves the path empty but has_path true; stored_path still holds the
        // engine's text.
        facts.name_lost = !recovered;
        facts.path = std::move(recovered).value_or(std::u16string());
      }
    }
  }
  facts.kind = KindOf(index);
  if (facts.kind == ItemKind::kSymbolicLink) {
    facts.link_target = TextProperty(index, kpidSymLink);
  } else if (facts.kind == ItemKind::kHardLink) {
    facts.link_target = HardLinkTarget(index).value_or(std::u16string());
  }
  facts.encrypted = BoolProperty(index, kpidEncrypted);
  return facts;
}

std::optional<std::u16string> ItemProperties::HardLinkTarget(uint32_t index) {
  ScopedVariant target(engine_);
  if (archive_->GetProperty(index, kpidHardLink, target.get()) != kOk || target->vt != kVtBstr ||
      target->bstr == nullptr) {
    return std::nullopt;
  }
  const std::u16string text = FromEngineText(target->bstr);
  // Nothing comes back here for a name that can't be recovered, although KindOf, which tests the
  // raw text, still calls the item a hard link.
  return eight_bit_names_ ? RecoverEightBitName(text) : text;
}

bool ItemProperties::BoolProperty(uint32_t index, PROPID id) {
  ScopedVariant value(engine_);
  return archive_->GetProperty(index, id, value.get()) == kOk && value->vt == kVtBool &&
         value->boolean != 0;
}

std::optional<uint32_t> ItemProperties::UInt32Property(uint32_t index, PROPID id) {
  ScopedVariant value(engine_);
  if (archive_->GetProperty(index, id, value.get()) != kOk || value->vt != kVtUi4) {
    return std::nullopt;
  }
  return value->ui4;
}

std::optional<uint64_t> ItemProperties::UInt64Property(uint32_t index, PROPID id) {
  ScopedVariant value(engine_);
  if (archive_->GetProperty(index, id, value.get()) != kOk) return std::nullopt;
  // Either width is accepted, and an absent number stays distinct from a stored zero.
  if (value->vt == kVtUi8) return value->ui8;
  if (value->vt == kVtUi4) return value->ui4;
  return std::nullopt;
}

std::u16string ItemProperties::TextProperty(uint32_t index, PROPID id) {
  ScopedVariant value(engine_);
  if (archive_->GetProperty(index, id, value.get()) != kOk || value->vt != kVtBstr) return {};
  return FromEngineText(value->bstr);
}

// The order decides between conflicting properties: a directory flag beats link text, and link
// text beats the mode bits.
ItemKind ItemProperties::KindOf(uint32_t index) {
  if (BoolProperty(index, kpidIsDir)) return ItemKind::kDirectory;
  if (BoolProperty(index, kpidIsAnti)) return ItemKind::kOther;
  if (!TextProperty(index, kpidSymLink).empty()) return ItemKind::kSymbolicLink;
  if (!TextProperty(index, kpidHardLink).empty()) return ItemKind::kHardLink;
  std::optional<uint32_t> mode = UInt32Property(index, kpidPosixAttrib);
  if (!mode) {
    const std::optional<uint32_t> attributes = UInt32Property(index, kpidAttrib);
    // Bit 0x8000 marks a POSIX mode in the upper half: 0xA1FF8000 gives mode 0xA1FF, whose type
    // bits 0xA000 mean a symbolic link.
    if (attributes && (*attributes & 0x8000) != 0) mode = *attributes >> 16;
    if (attributes && (*attributes & 0x10) != 0) return ItemKind::kDirectory;
  }
  // A mode with permission bits only, such as 0x1FF, names no type and counts as a file.
  if (!mode || (*mode & kPosixTypeMask) == 0) return ItemKind::kFile;
  switch (*mode & kPosixTypeMask) {
    case kPosixRegular:
      return ItemKind::kFile;
    case kPosixDirectory:
      return ItemKind::kDirectory;
    case kPosixSymbolicLink:
      return ItemKind::kSymbolicLink;
    default:
      return ItemKind::kOther;  // a device, pipe or socket
  }
}

std::optional<std::vector<ItemPlace>> PlacesOfItems(ItemProperties& properties, uint32_t first,
                                                    uint32_t count) {
  // Sized by count, not count - first, so that places are indexed by item number; skipped items
  // keep a default entry.
  std::vector<ItemPlace> places(count);
  try {
    for (uint32_t i = first; i < count; ++i) {
      const ItemFacts facts = properties.FactsOf(i);
      if (facts.kind == ItemKind::kDirectory || facts.kind == ItemKind::kOther) continue;
      if (facts.kind != ItemKind::kFile || !facts.has_path) return std::nullopt;
      // Must precede SafeItemPath, since a lost name has an empty path.
      if (facts.name_lost || facts.encrypted) continue;  // skipped, wherever it is done
      const std::optional<ItemParts> parts = SafeItemPath(facts.path);
      if (!parts) continue;  // skipped, wherever it is done
      if (parts->empty()) return std::nullopt;
      // A missing size enters the cost as 0.
      places[i] = {ItemPlaceKey(*parts),
                   ExtractionCost(properties.UInt64Property(i, kpidSize).value_or(0),
                                  properties.UInt64Property(i, kpidPackSize).value_or(0))};
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return places;
}

}  // namespace dorvane::sevenzip
