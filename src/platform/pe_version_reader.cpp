#include "platform/pe_version_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/ascii.h"

namespace dorvane::pe {
namespace {

constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr uint32_t kResourceDirectoryIndex = 2;
constexpr uint32_t kVersionType = 16;
constexpr uint32_t kVersionNameId = 1;
constexpr uint16_t kNeutralLanguage = 0x0000;
constexpr uint16_t kEnglishUsLanguage = 0x0409;
// In a resource directory entry the high bit of the name marks a string name, the high bit of
// the data a subdirectory.
constexpr uint32_t kHighBit = 0x80000000;
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kDirectoryHeaderSize = 16;
constexpr size_t kDirectoryEntrySize = 8;
constexpr size_t kDataEntrySize = 16;
constexpr size_t kNodeHeaderSize = 6;  // wLength, wValueLength, wType
constexpr uint16_t kTextNode = 1;

uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

struct Section {
  uint32_t virtual_address = 0;
  uint32_t raw_size = 0;
  uint32_t raw_offset = 0;
};

/// A stretch of the file: where it starts and how many bytes of it may be read.
struct FileRange {
  uint64_t offset = 0;
  uint64_t size = 0;
};

struct ImageLayout {
  std::vector<Section> sections;
  uint32_t resource_rva = 0;
};

/// The file range from an RVA to the end of the raw data of the section holding it, cut at
/// the end of the file; nothing when no section's raw data holds the RVA inside the file.
std::optional<FileRange> MapRva(const std::vector<Section>& sections, uint64_t file_size,
                                uint32_t rva) {
  for (const Section& section : sections) {
    if (rva < section.virtual_address) continue;
    const uint64_t delta = rva - section.virtual_address;
    if (delta >= section.raw_size) continue;
    const uint64_t offset = section.raw_offset + delta;
    const uint64_t raw_end =
        std::min<uint64_t>(uint64_t{section.raw_offset} + section.raw_size, file_size);
    if (offset >= raw_end) continue;
    return FileRange{offset, raw_end - offset};
  }
  return std::nullopt;
}

/// The headers of a PE32 or PE32+ image: its sections and the RVA of its resource directory.
std::optional<ImageLayout> ReadLayout(ByteSource& image) {
  uint8_t dos_header[64];
  if (!image.ReadAt(0, dos_header, sizeof dos_header)) return std::nullopt;
  if (dos_header[0] != 'M' || dos_header[1] != 'Z') return std::nullopt;
  const uint64_t pe_offset = Le32(dos_header + 0x3C);

  // Signature and file header; 16-bit (NE) and other formats stop here.
  uint8_t file_header[24];
  if (!image.ReadAt(pe_offset, file_header, sizeof file_header)) return std::nullopt;
  if (std::memcmp(file_header, "PE\0\0", 4) != 0) return std::nullopt;
  const uint16_t section_count = Le16(file_header + 6);
  const uint16_t optional_size = Le16(file_header + 20);
  const uint64_t optional_offset = pe_offset + sizeof file_header;

  uint8_t magic_bytes[2];
  if (!image.ReadAt(optional_offset, magic_bytes, 2)) return std::nullopt;
  const uint16_t magic = Le16(magic_bytes);
  size_t directories_at = 0;
  if (magic == kPe32Magic) {
    directories_at = 96;
  } else if (magic == kPe32PlusMagic) {
    directories_at = 112;
  } else {
    return std::nullopt;
  }
  // The count of data directories precedes them; the resource entry must lie inside the
  // optional header as the file header sizes it.
  const size_t resource_entry_at = directories_at + 8 * kResourceDirectoryIndex;
  if (resource_entry_at + 8 > optional_size) return std::nullopt;
  uint8_t count_bytes[4];
  uint8_t resource_entry[8];
  if (!image.ReadAt(optional_offset + directories_at - 4, count_bytes, 4) ||
      !image.ReadAt(optional_offset + resource_entry_at, resource_entry, 8)) {
    return std::nullopt;
  }
  if (Le32(count_bytes) <= kResourceDirectoryIndex) return std::nullopt;

  ImageLayout layout;
  layout.resource_rva = Le32(resource_entry);
  if (layout.resource_rva == 0) return std::nullopt;

  const uint64_t sections_offset = optional_offset + optional_size;
  const size_t table_size = size_t{section_count} * kSectionHeaderSize;
  std::vector<uint8_t> table(table_size);
  if (!image.ReadAt(sections_offset, table.data(), table_size)) return std::nullopt;
  layout.sections.reserve(section_count);
  for (size_t i = 0; i < section_count; ++i) {
    const uint8_t* header = table.data() + i * kSectionHeaderSize;
    layout.sections.push_back({Le32(header + 12), Le32(header + 16), Le32(header + 20)});
  }
  return layout;
}

struct DirectoryEntry {
  uint32_t name = 0;
  uint32_t data = 0;
  bool HasId(uint32_t id) const { return (name & kHighBit) == 0 && name == id; }
  bool IsSubdirectory() const { return (data & kHighBit) != 0; }
  uint32_t Target() const { return data & ~kHighBit; }
};

/// The entries of the resource directory at offset within the resource area.
std::optional<std::vector<DirectoryEntry>> ReadDirectory(ByteSource& image, FileRange area,
                                                         uint64_t offset) {
  uint8_t header[kDirectoryHeaderSize];
  if (offset > area.size || area.size - offset < kDirectoryHeaderSize) return std::nullopt;
  if (!image.ReadAt(area.offset + offset, header, sizeof header)) return std::nullopt;
  const size_t count = size_t{Le16(header + 12)} + Le16(header + 14);
  const uint64_t entries_offset = offset + kDirectoryHeaderSize;
  const uint64_t entries_size = uint64_t{count} * kDirectoryEntrySize;
  if (area.size - entries_offset < entries_size) return std::nullopt;
  std::vector<uint8_t> bytes(entries_size);
  if (!image.ReadAt(area.offset + entries_offset, bytes.data(), bytes.size())) {
    return std::nullopt;
  }
  std::vector<DirectoryEntry> entries(count);
  for (size_t i = 0; i < count; ++i) {
    entries[i] = {Le32(bytes.data() + i * kDirectoryEntrySize),
                  Le32(bytes.data() + i * kDirectoryEntrySize + 4)};
  }
  return entries;
}

/// The subdirectory of the first entry named by the ID.
std::optional<uint32_t> SubdirectoryWithId(const std::vector<DirectoryEntry>& entries,
                                           uint32_t id) {
  for (const DirectoryEntry& entry : entries) {
    if (entry.HasId(id) && entry.IsSubdirectory()) return entry.Target();
  }
  return std::nullopt;
}

/// The data entry of the language chosen as the system chooses it for version resources.
std::optional<uint32_t> ChooseLanguage(const std::vector<DirectoryEntry>& entries,
                                       uint16_t preferred_language) {
  std::vector<uint32_t> order = {kNeutralLanguage};
  if (preferred_language != 0) order.push_back(preferred_language);
  order.push_back(kEnglishUsLanguage);
  for (uint32_t language : order) {
    for (const DirectoryEntry& entry : entries) {
      if (entry.HasId(language) && !entry.IsSubdirectory()) return entry.Target();
    }
  }
  for (const DirectoryEntry& entry : entries) {
    if (!entry.IsSubdirectory()) return entry.Target();
  }
  return std::nullopt;
}

size_t Align4(size_t offset) {
  return (offset + 3) & ~size_t{3};
}

/// One node of a version block, as offsets into the block.
struct Node {
  size_t end = 0;
  size_t key_begin = 0;
  size_t key_chars = 0;
  size_t value_begin = 0;
  size_t value_size = 0;
  size_t children_begin = 0;
  bool is_text = false;
};

/// How a node's declared length is taken against the space it has.
enum class Overrun {
  kRefused,  // a node running past its parent is not there
  kClamped,  // the root block runs past its resource: it ends with the resource, as on Windows
};

/// The node at offset, which must fit inside [offset, parent_end) together with its key.
std::optional<Node> ParseNode(std::span<const uint8_t> block, size_t offset, size_t parent_end,
                              Overrun overrun = Overrun::kRefused) {
  if (offset > parent_end || parent_end - offset < kNodeHeaderSize) return std::nullopt;
  const uint8_t* header = block.data() + offset;
  size_t length = Le16(header);
  if (length > parent_end - offset && overrun == Overrun::kClamped) length = parent_end - offset;
  if (length < kNodeHeaderSize || length > parent_end - offset) return std::nullopt;
  Node node;
  node.end = offset + length;
  node.is_text = Le16(header + 4) == kTextNode;
  node.key_begin = offset + kNodeHeaderSize;
  size_t cursor = node.key_begin;
  for (;;) {
    if (node.end - cursor < 2) return std::nullopt;  // the key has no terminator in the node
    if (Le16(block.data() + cursor) == 0) break;
    cursor += 2;
  }
  node.key_chars = (cursor - node.key_begin) / 2;
  node.value_begin = std::min(Align4(cursor + 2), node.end);
  // Tools record a text value's length in characters or in bytes; as characters it is an
  // upper bound either way.
  const size_t value_length = Le16(header + 2);
  const size_t value_bytes = node.is_text ? 2 * value_length : value_length;
  node.value_size = std::min(value_bytes, node.end - node.value_begin);
  node.children_begin = std::min(Align4(node.value_begin + node.value_size), node.end);
  return node;
}

bool KeyMatches(std::span<const uint8_t> block, const Node& node, std::string_view key) {
  if (node.key_chars != key.size()) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    const char16_t stored = Le16(block.data() + node.key_begin + 2 * i);
    const auto wanted = static_cast<char16_t>(static_cast<unsigned char>(key[i]));
    if (AsciiUpper(stored) != AsciiUpper(wanted)) return false;
  }
  return true;
}

/// The child of parent whose key matches; siblings start at the aligned end of the one before.
std::optional<Node> FindChild(std::span<const uint8_t> block, const Node& parent,
                              std::string_view key) {
  size_t offset = parent.children_begin;
  while (auto child = ParseNode(block, offset, parent.end)) {
    if (KeyMatches(block, *child, key)) return child;
    offset = Align4(child->end);  // at least 8 bytes further on: the walk ends
  }
  return std::nullopt;
}

}  // namespace

bool MemorySource::ReadAt(uint64_t offset, void* out, size_t size) {
  if (offset > bytes_.size() || bytes_.size() - offset < size) return false;
  if (size != 0) std::memcpy(out, bytes_.data() + offset, size);
  return true;
}

std::optional<std::vector<uint8_t>> FindVersionResource(ByteSource& image,
                                                        uint16_t preferred_language) {
  const uint64_t file_size = image.Size();
  const auto layout = ReadLayout(image);
  if (!layout) return std::nullopt;
  const auto area = MapRva(layout->sections, file_size, layout->resource_rva);
  if (!area) return std::nullopt;

  const auto types = ReadDirectory(image, *area, 0);
  if (!types) return std::nullopt;
  const auto names_at = SubdirectoryWithId(*types, kVersionType);
  if (!names_at) return std::nullopt;
  const auto names = ReadDirectory(image, *area, *names_at);
  if (!names) return std::nullopt;
  const auto languages_at = SubdirectoryWithId(*names, kVersionNameId);
  if (!languages_at) return std::nullopt;
  const auto languages = ReadDirectory(image, *area, *languages_at);
  if (!languages) return std::nullopt;
  const auto data_entry_at = ChooseLanguage(*languages, preferred_language);
  if (!data_entry_at) return std::nullopt;

  uint8_t data_entry[kDataEntrySize];
  if (*data_entry_at > area->size || area->size - *data_entry_at < kDataEntrySize ||
      !image.ReadAt(area->offset + *data_entry_at, data_entry, sizeof data_entry)) {
    return std::nullopt;
  }
  const auto data = MapRva(layout->sections, file_size, Le32(data_entry));
  if (!data) return std::nullopt;
  const uint64_t size = std::min<uint64_t>({Le32(data_entry + 4), data->size, kMaxVersionBlock});
  if (size == 0) return std::nullopt;
  std::vector<uint8_t> block(size);
  if (!image.ReadAt(data->offset, block.data(), block.size())) return std::nullopt;
  return block;
}

std::optional<VersionValue> FindVersionValue(std::span<const uint8_t> block,
                                             std::string_view sub_block) {
  auto node = ParseNode(block, 0, block.size(), Overrun::kClamped);
  while (node) {
    const size_t separator = sub_block.find('\\');
    const std::string_view key = sub_block.substr(0, separator);
    if (!key.empty()) node = FindChild(block, *node, key);
    if (separator == std::string_view::npos) break;
    sub_block.remove_prefix(separator + 1);
  }
  if (!node) return std::nullopt;
  return VersionValue{block.subspan(node->value_begin, node->value_size), node->is_text};
}

std::u16string VersionValueText(const VersionValue& value) {
  std::u16string text;
  for (size_t i = 0; i + 1 < value.bytes.size(); i += 2) {
    const char16_t c = Le16(value.bytes.data() + i);
    if (c == 0) break;
    text += c;
  }
  return text;
}

}  // namespace dorvane::pe
