#include "archive/hard_links.h"

#include <optional>

namespace dorvane {
namespace {

/// A stored path with its separators made one and its empty and "." parts dropped: the same
/// key for every spelling of one path, made without converting any text (it runs for every
/// file an extraction writes).
std::u16string Key(std::u16string_view stored_path) {
  std::u16string key;
  size_t start = 0;
  for (size_t i = 0; i <= stored_path.size(); ++i) {
    if (i < stored_path.size() && stored_path[i] != u'/' && stored_path[i] != u'\\') continue;
    const std::u16string_view part = stored_path.substr(start, i - start);
    if (!part.empty() && part != u".") {
      if (!key.empty()) key += u'/';
      key += part;
    }
    start = i + 1;
  }
  return key;
}

}  // namespace

void HardLinks::NoteWritten(std::u16string_view stored_path) {
  written_.insert(Key(stored_path));
}

bool HardLinks::Copy(ItemSink& sink, std::u16string_view link_path, std::u16string_view target) {
  if (written_.count(Key(target)) == 0) return false;
  const std::optional<std::vector<std::string>> parts = SafeItemPath(target);
  if (!parts) return false;
  std::string source_path = sink.directory();
  for (const std::string& part : *parts) source_path = JoinPath(source_path, part);
  File source = File::OpenForReading(source_path);
  if (!source) return false;
  File out = sink.Begin(link_path, ItemKind::kFile);
  if (!out) return true;  // a path that is skipped
  std::vector<unsigned char> block(1 << 16);
  for (;;) {
    const int64_t count = source.Read(block.data(), block.size());
    if (count < 0) return false;
    if (count == 0) break;
    if (!out.WriteAll(block.data(), static_cast<size_t>(count))) return false;
  }
  NoteWritten(link_path);
  return out.Close();
}

}  // namespace dorvane
