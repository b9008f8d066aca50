// How a zip's items are shared out between threads: runs of consecutive items of about the
// same work where no two can meet, and lanes of directory pieces for a zip read a window at a
// time.
#include "archive/zip_plan.h"

#include <gtest/gtest.h>

#include <string>

#include "archive/item_sink.h"

namespace dorvane {
namespace {

constexpr uint64_t kMiB = 1 << 20;

ItemPlace Place(const std::u16string& path, uint64_t cost) {
  return {ItemPlaceKey(SafeItemPath(path).value()), cost};
}

/// Items f0, f1, ... of the given costs.
std::vector<ItemPlace> Items(const std::vector<uint64_t>& costs) {
  std::vector<ItemPlace> places;
  for (size_t i = 0; i < costs.size(); ++i) {
    places.push_back(Place(u"d/f" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
                               std::u16string(i / 26, u'x'),
                           costs[i]));
  }
  return places;
}

/// Every index from first on, once and in order, whatever the cut.
void ExpectEveryItemOnceInOrder(const std::vector<std::vector<uint32_t>>& runs, uint32_t first,
                                size_t count) {
  uint32_t next = first;
  for (const std::vector<uint32_t>& run : runs) {
    EXPECT_FALSE(run.empty());
    for (const uint32_t index : run) EXPECT_EQ(index, next++);
  }
  EXPECT_EQ(next, count);
}

TEST(ZipPlanTest, ItemsAreCutIntoRunsOfAboutTheSameWork) {
  const struct {
    const char* name;
    std::vector<uint64_t> costs;
    uint32_t first;
    unsigned threads;
    std::vector<size_t> run_sizes;
  } cases[] = {
      {"even items, fewer threads than items", std::vector<uint64_t>(8, kMiB), 0, 4, {2, 2, 2, 2}},
      {"more threads than items", std::vector<uint64_t>(3, kMiB), 0, 8, {1, 1, 1}},
      {"a large item gets a run of its own", {kMiB, kMiB, 6 * kMiB, kMiB, kMiB}, 0, 3, {2, 1, 2}},
      {"the items before first are not read", {64 * kMiB, kMiB, kMiB, kMiB, kMiB}, 1, 2, {2, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto runs = SplitIndependentItems(Items(c.costs), c.first, c.threads, true);
    std::vector<size_t> sizes;
    for (const auto& run : runs) sizes.push_back(run.size());
    EXPECT_EQ(sizes, c.run_sizes);
    ExpectEveryItemOnceInOrder(runs, c.first, c.costs.size());
  }
}

TEST(ZipPlanTest, ItemsStayInOneRunWhereThreadsWouldNotGainOrOrderMatters) {
  const std::vector<ItemPlace> even = Items(std::vector<uint64_t>(8, kMiB));
  std::vector<ItemPlace> same_place = even;
  same_place[6] = Place(u"D/FA", kMiB);  // f0's place, as a file system ignoring case has it
  std::vector<ItemPlace> file_over_folder = even;
  file_over_folder[2] = Place(u"d/fa/inner", kMiB);  // below the file f0
  std::vector<ItemPlace> many(200000, ItemPlace{});
  for (size_t i = 0; i < 8; ++i) many[i] = even[i];
  const struct {
    const char* name;
    std::vector<ItemPlace> places;
    unsigned threads;
    bool handlers_share_items;
  } cases[] = {
      {"one thread", even, 1, true},
      {"too little work for two threads", Items({100 << 10, 100 << 10, 100 << 10}), 8, true},
      {"one item", Items({64 * kMiB}), 8, true},
      {"two items at one place", same_place, 8, true},
      {"a file where another item needs a folder", file_over_folder, 8, true},
      {"too many items for further handlers of the whole zip", many, 8, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(SplitIndependentItems(c.places, 0, c.threads, c.handlers_share_items).empty());
  }
  // Handlers that hold their runs alone may be as many as the threads.
  EXPECT_EQ(SplitIndependentItems(many, 0, 8, true).size(), 8u);
}

TEST(ZipPlanTest, StoredAndBarelyCompressedItemsCountForAnEighth) {
  EXPECT_EQ(ExtractionCost(8 * kMiB, 8 * kMiB), kMiB);            // stored
  EXPECT_EQ(ExtractionCost(16 * kMiB, 15 * kMiB + 1), 2 * kMiB);  // an archive inside
  EXPECT_EQ(ExtractionCost(16 * kMiB, 4 * kMiB), 16 * kMiB);      // decoded in full
  EXPECT_EQ(ExtractionCost(0, 0), 0u);
}

TEST(ZipPlanTest, WindowsCoverTheDirectoryInOrder) {
  EXPECT_EQ(WindowBounds(kWindowEntries + 1),
            (std::vector<uint64_t>{0, kWindowEntries, kWindowEntries + 1}));
  EXPECT_EQ(WindowBounds(3 * kWindowEntries),
            (std::vector<uint64_t>{0, kWindowEntries, 2 * kWindowEntries, 3 * kWindowEntries}));
}

/// The lanes' pieces, consecutive from entry 0 to entries, none longer than kPieceEntries.
void ExpectPiecesCoverEntries(const std::vector<std::vector<ZipEntryRange>>& lanes,
                              uint64_t entries) {
  uint64_t next = 0;
  for (const auto& lane : lanes) {
    ASSERT_FALSE(lane.empty());
    for (const ZipEntryRange& piece : lane) {
      EXPECT_EQ(piece.begin, next);
      EXPECT_GT(piece.end, piece.begin);
      EXPECT_LE(piece.end - piece.begin, kPieceEntries);
      next = piece.end;
    }
  }
  EXPECT_EQ(next, entries);
}

TEST(ZipPlanTest, LanesShareTheWorkOfAWindowedZip) {
  const uint64_t entries = 40000;
  const size_t blocks = (entries + kCostBlock - 1) / kCostBlock;
  // Even work: lanes of about the same number of entries.
  const std::vector<std::vector<ZipEntryRange>> even =
      PlanLanes(std::vector<uint64_t>(blocks, kMiB), entries, 4);
  ASSERT_EQ(even.size(), 4u);
  ExpectPiecesCoverEntries(even, entries);
  for (const auto& lane : even) {
    const uint64_t lane_entries = lane.back().end - lane.front().begin;
    EXPECT_NEAR(static_cast<double>(lane_entries), entries / 4.0, 2.0 * kCostBlock);
  }
  // The work in the first half: the first lanes are short.
  std::vector<uint64_t> front_heavy(blocks, 0);
  for (size_t i = 0; i < blocks / 2; ++i) front_heavy[i] = kMiB;
  const auto lanes = PlanLanes(front_heavy, entries, 4);
  ASSERT_EQ(lanes.size(), 4u);
  ExpectPiecesCoverEntries(lanes, entries);
  EXPECT_LT(lanes[0].back().end, entries / 4);
  // Too little work for two lanes, and one thread.
  EXPECT_TRUE(PlanLanes(std::vector<uint64_t>(blocks, 1), entries, 8).empty());
  EXPECT_TRUE(PlanLanes(std::vector<uint64_t>(blocks, kMiB), entries, 1).empty());
}

}  // namespace
}  // namespace dorvane
