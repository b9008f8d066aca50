#include "archive/hard_links.h"

#include <optional>

namespace dorvane {

void HardLinks::NoteWritten(std::u16string_view stored_path) {
  if (std::optional<std::vector<std::string>> parts = SafeItemPath(stored_path)) {
    written_.insert(std::move(*parts));
  }
}

bool HardLinks::Copy(ItemSink& sink, std::u16string_view link_path, std::u16string_view target) {
  const std::optional<std::vector<std::string>> parts = SafeItemPath(target);
  if (!parts || written_.count(*parts) == 0) return false;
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
