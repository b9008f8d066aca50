// Hard link items, which come out as copies of the files they link to.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "archive/item_sink.h"

namespace dorvane {

/// The files one extraction wrote, so that a hard link item can be given its target's content:
/// only a file this extraction wrote, never one that was already there (a link must not copy
/// a file the archive did not give).
class HardLinks {
 public:
  /// Notes a file item that was written at its stored path.
  void NoteWritten(std::u16string_view stored_path);

  /// Writes the link item as a copy of its target. False when the target is not a file this
  /// extraction wrote or the copy failed; true also when the link's own path is skipped. Raises
  /// the sink's error when the file cannot be created.
  bool Copy(ItemSink& sink, std::u16string_view link_path, std::u16string_view target);

 private:
  std::unordered_set<std::u16string> written_;
};

}  // namespace dorvane
