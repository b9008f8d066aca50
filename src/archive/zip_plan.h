// How a zip's items are shared out between threads: runs of consecutive items of about the
// same work, where no item can meet another, and for a zip too large for one handler, lanes
// of consecutive entries cut into pieces of its central directory. Arithmetic over the items'
// places and costs only: the engine's handlers are opened by the reader.
#pragma once

#include <cstdint>
#include <vector>

#include "archive/zip_directory.h"
#include "platform/native_path.h"

namespace dorvane {

/// A zip of more entries is read this many entries of its central directory at a time: the
/// handlers of a window hold its items only, so memory stays the same however large the zip,
/// and a window is long enough for its threads to share its work evenly.
inline constexpr uint64_t kWindowEntries = 16384;
/// The threads reading a windowed zip's lanes hold a piece of this many entries each, so that a
/// lane's handler takes the same memory however many lanes there are: a sixteenth of a window.
inline constexpr uint64_t kPieceEntries = kWindowEntries / 16;
/// The work of a windowed zip's entries is summed in blocks of this many, to cut its lanes.
inline constexpr uint64_t kCostBlock = 64;

/// Where a file item lands (ItemPlaceKey) and the work of extracting it; directories and
/// items skipped for their path have no place (an empty key) and cost nothing.
struct ItemPlace {
  NativeString key;
  uint64_t cost = 0;
};

/// The work of extracting an item of that size packed to packed bytes, in bytes decoded: data
/// stored or barely compressed (an archive inside) is only copied and checked.
uint64_t ExtractionCost(uint64_t size, uint64_t packed);

/// True when no two places are one, and none is a file where another needs a directory.
bool PlacesApart(const std::vector<ItemPlace>& places);

/// The items from first on (places by index; those before first are not read), cut into runs
/// of consecutive indices of about the same work for threads of their own, at most threads of
/// them; nothing when they must go one at a time: too few or too little work to gain, places
/// that meet (the later must win), or more handlers of the whole archive than memory allows
/// (handlers_share_items: each thread's handler holds its own run's items only).
std::vector<std::vector<uint32_t>> SplitIndependentItems(const std::vector<ItemPlace>& places,
                                                         uint32_t first, unsigned threads,
                                                         bool handlers_share_items);

/// The windows of a directory of that many entries: kWindowEntries at a time, the last short.
std::vector<uint64_t> WindowBounds(uint64_t entries);

/// The entries of a windowed zip cut into lanes of consecutive entries of about the same
/// work, one a thread (at most threads), each cut into pieces of at most kPieceEntries; the
/// work summed by blocks of kCostBlock entries. The pieces' offsets are left at 0. Nothing when
/// there is too little work for two lanes.
std::vector<std::vector<ZipEntryRange>> PlanLanes(const std::vector<uint64_t>& block_costs,
                                                  uint64_t entries, unsigned threads);

}  // namespace dorvane
