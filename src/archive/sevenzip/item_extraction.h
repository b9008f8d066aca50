// Extracting items through one of the engine's handlers into a sink: the extract callback, what
// the engine says of each item and of the call, and an ARJ item whose data goes on in the
// next volume.
#pragma once

#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/item_sink.h"
#include "archive/sevenzip/engine_library.h"
#include "archive/sevenzip/engine_streams.h"
#include "archive/sevenzip/zip_plain_items.h"

namespace dorvane::sevenzip {

/// What the engine said of one extraction call.
struct Outcome {
  HRESULT result = kOk;
  uint32_t error_flags = 0;
  /// Adds what a later call said: the first failure stays, the flags add up.
  void Add(const Outcome& later) {
    if (result == kOk) result = later.result;
    error_flags |= later.error_flags;
  }
};

/// Records the faults of one or more extraction calls as the archive's.
void RecordOutcome(const Outcome& outcome, ItemSink& sink);

/// What the archive's error flags mean; empty for flags that lose no item (data after the
/// end, a start that was not confirmed).
std::string ArchiveFaultText(uint32_t flags);

/// The fault of an archive the engine had not the memory to read.
inline constexpr const char* kNoMemoryFault = "there was not enough memory to read the archive";

/// The reason an item whose data is cut short in a volume that is missing failed.
inline constexpr const char* kCutItemReason = "its data goes on in a volume that is missing";

/// An ARJ item whose data goes on in the next volume: its output stays open until the part
/// there is in.
struct SplitItem {
  ComPtr<ItemOutStream> output;
  std::u16string path;
  uint64_t next_position = 0;   // where its next part starts: the bytes written so far
  bool surely_goes_on = false;  // only its first part is in: it cannot end here

  /// Ends the item: placed when it may end with the part written, else failed as cut.
  void Settle(bool cut);
};

/// How one archive's items are extracted, whichever handler holds them.
class ItemExtraction {
 public:
  /// unnamed: the name of an item without a path (a single-stream archive's, or one stored
  /// without a name); a tar_item is written with ".tar" added to its name.
  ItemExtraction(const EngineLibrary& engine, ArchiveFormat format, std::u16string unnamed,
                 bool tar_item)
      : engine_(engine), format_(format), unnamed_(std::move(unnamed)), tar_item_(tar_item) {}

  /// Extracts the items (all of them without indices) with that handler into the sink. An
  /// ARJ volume's handler takes the item split from the volume before (split) and leaves its
  /// own last one there when it goes on in the next volume (volume_goes_on). A zip handler's
  /// plain items are decoded by plain where it is given.
  Outcome Extract(IInArchive* archive, const std::vector<uint32_t>* indices, ItemSink& sink,
                  SplitItem* split = nullptr, bool volume_goes_on = false,
                  PlainZipItems* plain = nullptr) const;

  const EngineLibrary& engine() const { return engine_; }
  ArchiveFormat format() const { return format_; }

 private:
  const EngineLibrary& engine_;
  ArchiveFormat format_;
  std::u16string unnamed_;
  bool tar_item_;
};

}  // namespace dorvane::sevenzip
