#include "archive/zip_plan.h"

#include <algorithm>

#include "archive/place_claims.h"

namespace dorvane {
namespace {

// A zip is extracted on several threads when each gets at least this much to do, in bytes
// to decode (a few milliseconds: a thread and a handler cost far less); a stored item, only
// copied and checked, counts for an eighth of its size, and so does one packed to more than
// 1 - 1/kBarelyCompressedShare of it.
constexpr uint64_t kMinBytesPerThread = 256 << 10;
constexpr uint64_t kStoredItemShare = 8;
constexpr uint64_t kBarelyCompressedShare = 16;
// A further handler over the whole archive holds its whole item list, about this much per
// item; such handlers beyond the first may take this much memory together, so that the peak
// stays near what one handler needs however many items there are. (A handler over a piece of
// the central directory holds that piece's items only: those hold one list between them.)
constexpr uint64_t kHandlerBytesPerItem = 384;
constexpr uint64_t kMaxExtraHandlerBytes = 64 << 20;

/// The share of each run: an item of more than a run's share gets a run of its own, and the
/// others share the threads left, so that one large item does not squeeze the small ones onto
/// one thread.
uint64_t RunShare(const std::vector<ItemPlace>& places, uint32_t first, uint64_t total,
                  uint64_t parts) {
  uint64_t share = total / parts;
  for (;;) {
    uint64_t large_total = 0;
    uint64_t large_count = 0;
    for (size_t i = first; i < places.size(); ++i) {
      if (places[i].cost >= share) {
        large_total += places[i].cost;
        ++large_count;
      }
    }
    const uint64_t rest_share =
        large_count >= parts ? share : (total - large_total) / (parts - large_count);
    if (rest_share >= share || rest_share == 0) return share;
    share = rest_share;
  }
}

}  // namespace

uint64_t ExtractionCost(uint64_t size, uint64_t packed) {
  const bool stored = packed >= size - size / kBarelyCompressedShare;
  return stored ? size / kStoredItemShare : size;
}

bool PlacesApart(const std::vector<ItemPlace>& places) {
  PlaceHashes hashes;
  for (const ItemPlace& place : places) {
    if (!place.key.empty()) hashes.Add(place.key);
  }
  return hashes.Apart();
}

std::vector<std::vector<uint32_t>> SplitIndependentItems(const std::vector<ItemPlace>& places,
                                                         uint32_t first, unsigned threads,
                                                         bool handlers_share_items) {
  const uint64_t count = places.size();
  if (threads < 2 || first >= count || count - first < 2 || !PlacesApart(places)) return {};
  uint64_t total = 0;
  for (size_t i = first; i < places.size(); ++i) total += places[i].cost;
  const uint64_t by_memory =
      handlers_share_items ? threads : 1 + kMaxExtraHandlerBytes / (count * kHandlerBytesPerItem);
  const uint64_t parts =
      std::min<uint64_t>({threads, count - first, total / kMinBytesPerThread, by_memory});
  if (parts < 2) return {};
  const uint64_t share = RunShare(places, first, total, parts);
  std::vector<std::vector<uint32_t>> split(1);
  uint64_t taken = 0;  // by the run being filled
  for (auto i = static_cast<uint32_t>(first); i < count; ++i) {
    // A new run starts where the item would end up more beyond the run's share than short
    // of it, and after a large item.
    const uint64_t cost = places[i].cost;
    if (split.size() < parts && !split.back().empty() && taken + cost / 2 >= share) {
      split.emplace_back();
      taken = 0;
    }
    split.back().push_back(i);
    taken += cost;
  }
  return split.size() < 2 ? std::vector<std::vector<uint32_t>>() : split;
}

std::vector<uint64_t> WindowBounds(uint64_t entries) {
  std::vector<uint64_t> bounds;
  for (uint64_t begin = 0; begin < entries; begin += kWindowEntries) bounds.push_back(begin);
  bounds.push_back(entries);
  return bounds;
}

std::vector<std::vector<ZipEntryRange>> PlanLanes(const std::vector<uint64_t>& block_costs,
                                                  uint64_t entries, unsigned threads) {
  uint64_t total = 0;
  for (const uint64_t cost : block_costs) total += cost;
  const uint64_t lane_count = std::min<uint64_t>(threads, total / kMinBytesPerThread);
  if (lane_count < 2) return {};
  // A lane ends where its share of the work is done, at the end of a block.
  std::vector<uint64_t> lane_ends;
  uint64_t taken = 0;
  for (size_t block = 0; block < block_costs.size() && lane_ends.size() + 1 < lane_count; ++block) {
    taken += block_costs[block];
    if (taken >= total / lane_count * (lane_ends.size() + 1)) {
      lane_ends.push_back(std::min(entries, (block + 1) * kCostBlock));
    }
  }
  if (lane_ends.empty() || lane_ends.back() != entries) lane_ends.push_back(entries);
  // A piece ends with its lane, or after kPieceEntries.
  std::vector<std::vector<ZipEntryRange>> lanes;
  uint64_t begin = 0;
  for (const uint64_t lane_end : lane_ends) {
    if (lane_end <= begin) continue;
    lanes.emplace_back();
    for (; begin < lane_end; begin = std::min(lane_end, begin + kPieceEntries)) {
      lanes.back().push_back({begin, std::min(lane_end, begin + kPieceEntries), 0, 0});
    }
  }
  return lanes.size() < 2 ? std::vector<std::vector<ZipEntryRange>>() : lanes;
}

}  // namespace dorvane
