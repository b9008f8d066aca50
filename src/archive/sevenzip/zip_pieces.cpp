#include "archive/sevenzip/zip_pieces.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <numeric>
#include <random>
#include <utility>

#include "archive/item_names.h"
#include "archive/place_claims.h"
#include "archive/sevenzip/engine_items.h"
#include "archive/sevenzip/engine_open.h"
#include "archive/zip_plan.h"
#include "platform/digest.h"
#include "work/run_in_order.h"

namespace dorvane::sevenzip {
namespace {

/// The entry of item index of a handler over the range: from index 0 when the range begins
/// the directory, else after the first entry's item.
uint64_t EntryOf(const ZipEntryRange& range, uint32_t index) {
  return range.begin == 0 ? index : range.begin + index - 1;
}

/// The first item of a handler over a range: the range's own first, or the one after the
/// first entry's, which leads every later range.
uint32_t FirstItemOf(const ZipEntryRange& range) {
  return range.begin == 0 ? 0 : 1;
}

/// The indices of a handler over the range that hold its own items.
std::vector<uint32_t> RangeItems(const ZipEntryRange& range) {
  std::vector<uint32_t> indices(range.end - range.begin);
  std::iota(indices.begin(), indices.end(), FirstItemOf(range));
  return indices;
}

/// What makes an item of one handler the same item as one of another: the same entry of the
/// same central directory, whose data lies at the same place.
struct ItemIdentity {
  static constexpr PROPID kNumbers[] = {kpidOffset, kpidSize, kpidPackSize, kpidCrc};
  std::u16string path;
  std::optional<uint64_t> numbers[std::size(kNumbers)];

  ItemIdentity(const EngineLibrary& engine, IInArchive* handler, uint32_t index) {
    ItemProperties properties(engine, handler, false);
    path = properties.TextProperty(index, kpidPath);
    for (size_t i = 0; i < std::size(kNumbers); ++i) {
      numbers[i] = properties.UInt64Property(index, kNumbers[i]);
    }
  }
  bool operator==(const ItemIdentity& other) const {
    return path == other.path &&
           std::equal(std::begin(numbers), std::end(numbers), std::begin(other.numbers));
  }

  /// A digest that stands for the identity where the whole list cannot be kept: keyed by a
  /// secret of the caller, so that no archive can be made whose two items digest alike.
  uint64_t Digest(const Md5Digest::Value& key) const {
    Md5Digest digest;
    digest.Update(key.data(), key.size());
    const uint64_t length = path.size();
    digest.Update(&length, sizeof length);
    digest.Update(path.data(), path.size() * sizeof(char16_t));
    for (const std::optional<uint64_t>& number : numbers) {
      const uint64_t value[2] = {number.has_value(), number.value_or(0)};
      digest.Update(value, sizeof value);
    }
    const Md5Digest::Value value = digest.Finish();
    uint64_t folded = 0;
    for (size_t i = 0; i < sizeof folded; ++i) folded = folded << 8 | value[i];
    return folded;
  }
};

/// A secret key for digests of items' identities, new for each zip.
Md5Digest::Value NewDigestKey() {
  std::random_device source;
  Md5Digest::Value key;
  for (uint8_t& byte : key) byte = static_cast<uint8_t>(source());
  return key;
}

/// True when item a_index of handler a is item b_index of handler b.
bool SameItem(const EngineLibrary& engine, IInArchive* a, uint32_t a_index, IInArchive* b,
              uint32_t b_index) {
  return ItemIdentity(engine, a, a_index) == ItemIdentity(engine, b, b_index);
}

/// True when the slice's items are, one for one, the first item and the items of the run
/// of the lead handler.
bool SliceHoldsRun(const EngineLibrary& engine, IInArchive* lead, IInArchive* slice,
                   const std::vector<uint32_t>& run) {
  // The engine might order a piece's items otherwise than the whole archive's.
  if (!SameItem(engine, lead, 0, slice, 0)) return false;
  for (uint32_t i = 0; i < run.size(); ++i) {
    if (!SameItem(engine, lead, run[i], slice, i + 1)) return false;
  }
  return true;
}

}  // namespace

ZipPieces::ZipPieces(const EngineLibrary& engine, std::shared_ptr<File> file, const Guid& class_id,
                     std::string set_path)
    : engine_(engine),
      file_(std::move(file)),
      class_id_(class_id),
      set_path_(std::move(set_path)) {}

ComPtr<IInArchive> ZipPieces::OpenWindowed(unsigned threads) {
  const std::optional<ZipCentralDirectory> directory = FindZipCentralDirectory(*file_);
  if (!directory || directory->entries <= kWindowEntries) return ComPtr<IInArchive>();
  const std::optional<std::vector<uint64_t>> second = ZipEntryOffsets(*file_, *directory, {1});
  const std::optional<std::vector<ZipEntryRange>> windows =
      ZipEntryRanges(*file_, *directory, WindowBounds(directory->entries));
  if (!second || !windows) return ComPtr<IInArchive>();
  directory_ = directory;
  windows_ = *windows;
  second_entry_offset_ = second->front();
  ComPtr<IInArchive> first = OpenWindowsAgreeing(threads);
  if (!first) {
    directory_.reset();
    windows_.clear();
  }
  return first;
}

ComPtr<IInArchive> ZipPieces::OpenWindowsAgreeing(unsigned threads) try {
  // The engine's own reading of the whole zip: another end record or central directory than
  // the one found here would show another content, and damage it reports must be reported.
  ComPtr<IInArchive> whole = OpenAnother();
  if (!whole) return whole;
  uint32_t count = 0;
  if (whole->GetNumberOfItems(&count) != kOk || count != directory_->entries ||
      !OpenedCleanly(engine_, whole.get())) {
    whole->Close();
    return ComPtr<IInArchive>();
  }
  // Lanes of pieces on several threads hold about as much as the whole handler at once: it is
  // held while the windows are checked, so that they are read by lanes only where that memory
  // is there. Read on one thread, a window at a time never needs more than the whole zip: the
  // whole handler's items are kept as digests and the handler closed before any window opens.
  Md5Digest::Value key{};
  std::vector<uint64_t> whole_items;
  if (threads < 2) {
    key = NewDigestKey();
    whole_items.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      whole_items.push_back(ItemIdentity(engine_, whole.get(), i).Digest(key));
    }
    whole->Close();
    whole.Reset();
  }
  const auto same_item = [&](uint64_t entry, IInArchive* handler, uint32_t index) {
    if (whole) return SameItem(engine_, whole.get(), static_cast<uint32_t>(entry), handler, index);
    return ItemIdentity(engine_, handler, index).Digest(key) == whole_items[entry];
  };
  ComPtr<IInArchive> first;
  bool agree = true;
  // While each window's handler is open, the places and the work of its items, for the lanes:
  // the places as hashes only, the work summed by blocks of entries.
  PlaceHashes places;
  std::vector<uint64_t> block_costs((directory_->entries + kCostBlock - 1) / kCostBlock);
  bool independent = true;
  for (size_t i = 0; agree && i < windows_.size(); ++i) {
    const ZipEntryRange& window = windows_[i];
    ComPtr<IInArchive> handler = OpenRange(window);
    agree = handler && (window.begin == 0 || same_item(0, handler.get(), 0));
    for (uint32_t j = FirstItemOf(window);
         agree && j < window.end - window.begin + FirstItemOf(window); ++j) {
      agree = same_item(EntryOf(window, j), handler.get(), j);
    }
    independent = independent && agree && AddWork(handler.get(), window, places, block_costs);
    if (i == 0 && agree) {
      first = std::move(handler);
      first_item_path_ = ItemProperties(engine_, first.get(), false).TextProperty(0, kpidPath);
    } else if (handler) {
      handler->Close();
    }
  }
  if (whole) whole->Close();
  if (!agree && first) {
    first->Close();
    first.Reset();
  }
  independent_ = agree && independent && places.Apart();
  block_costs_ = std::move(block_costs);
  return first;
} catch (const std::bad_alloc&) {
  // Short of memory for the windows: the zip is read whole, or found too large to read.
  return ComPtr<IInArchive>();
}

ComPtr<IInArchive> ZipPieces::OpenDirectoryPiece(const std::vector<SplicedInStream::Range>& ranges,
                                                 uint64_t entries) const try {
  uint64_t size = 0;
  for (const SplicedInStream::Range& range : ranges) size += range.end - range.start;
  ComPtr<IInStream> stream(new SplicedInStream(file_, directory_->offset, ranges,
                                               ZipDirectoryEnd(directory_->offset, size, entries)));
  ComPtr<IInArchive> archive = OpenHandler(engine_, class_id_, stream.get(), set_path_);
  if (!archive) return archive;
  // The engine might find more items than the entries (or fewer), or fault the piece.
  uint32_t count = 0;
  if (archive->GetNumberOfItems(&count) != kOk || count != entries ||
      ErrorFlagsOf(engine_, archive.get()) != 0) {
    archive->Close();
    return ComPtr<IInArchive>();
  }
  return archive;
} catch (const std::bad_alloc&) {
  // A handler that cannot be had for memory, as when the engine lacks it: the piece's items
  // are read another way.
  return ComPtr<IInArchive>();
}

ComPtr<IInArchive> ZipPieces::OpenRange(const ZipEntryRange& range) const {
  if (range.begin == 0) {
    return OpenDirectoryPiece({{range.begin_offset, range.end_offset}}, range.end);
  }
  ComPtr<IInArchive> handler = OpenDirectoryPiece(
      {{directory_->offset, second_entry_offset_}, {range.begin_offset, range.end_offset}},
      range.end - range.begin + 1);
  // Its first item is the first entry's, as the first window gives it.
  if (handler &&
      ItemProperties(engine_, handler.get(), false).TextProperty(0, kpidPath) != first_item_path_) {
    handler->Close();
    handler.Reset();
  }
  return handler;
}

ComPtr<IInArchive> ZipPieces::OpenAnother(HRESULT* result) const {
  ComPtr<IInStream> stream(new InFileStream(file_));
  return OpenHandler(engine_, class_id_, stream.get(), set_path_, nullptr, result);
}

Outcome ZipPieces::ExtractThroughWhole(const ItemExtraction& items,
                                       const std::vector<ZipEntryRange>& ranges,
                                       ItemSink& sink) const {
  Outcome outcome;
  HRESULT opened = kOk;
  ComPtr<IInArchive> whole = OpenAnother(&opened);
  uint32_t count = 0;
  if (!whole || whole->GetNumberOfItems(&count) != kOk || count != directory_->entries) {
    if (whole) whole->Close();
    // The items left are not read.
    outcome.result = opened == kOutOfMemory ? kOutOfMemory : kFail;
    return outcome;
  }
  std::vector<uint32_t> indices;
  for (const ZipEntryRange& range : ranges) {
    for (uint64_t entry = range.begin; entry < range.end; ++entry) {
      indices.push_back(static_cast<uint32_t>(entry));
    }
  }
  outcome = items.Extract(whole.get(), &indices, sink);
  whole->Close();
  return outcome;
}

std::unique_ptr<PlainZipItems> ZipPieces::PlainItemsOf(const ZipEntryRange& range,
                                                       uint64_t first_entry_end) const try {
  std::optional<std::vector<ZipStoredEntry>> entries =
      ZipStoredEntries(*file_, range.begin_offset, range.end_offset);
  if (entries && range.begin > 0) {
    const std::optional<std::vector<ZipStoredEntry>> first =
        ZipStoredEntries(*file_, directory_->offset, first_entry_end);
    if (!first || first->size() != 1) return nullptr;
    entries->insert(entries->begin(), first->front());
  }
  if (!entries) return nullptr;
  return PlainZipItems::New(file_, std::move(*entries), directory_->offset);
} catch (const std::bad_alloc&) {
  return nullptr;  // short of memory, the engine decodes every item, as it would anyway
}

Outcome ZipPieces::ExtractWindowed(const ItemExtraction& items, IInArchive* first_window,
                                   ItemSink& sink, unsigned threads) {
  const std::vector<std::vector<ZipEntryRange>> lanes = PlanLanes(threads);
  return lanes.empty() ? ExtractRanges(items, windows_, first_window, sink, threads)
                       : ExtractLanes(items, lanes, sink);
}

Outcome ZipPieces::ExtractWhole(const ItemExtraction& items, IInArchive* whole, ItemSink& sink,
                                unsigned threads) {
  uint32_t count = 0;
  if (whole->GetNumberOfItems(&count) != kOk) count = 0;
  directory_ = FindZipCentralDirectory(*file_);
  // Items the engine found beyond the directory would be in no piece of it, and a zip it
  // faults may hold another directory than this one.
  if (directory_ && (directory_->entries != count || !OpenedCleanly(engine_, whole))) {
    directory_.reset();
  }
  const std::optional<ZipEntryRange> range =
      directory_ ? std::optional<ZipEntryRange>({0, directory_->entries, directory_->offset,
                                                 directory_->offset + directory_->size})
                 : std::nullopt;
  std::vector<std::vector<uint32_t>> runs;
  if (threads > 1) {
    ItemProperties properties(engine_, whole, HasEightBitNames(items.format()));
    if (const auto places = PlacesOfItems(properties, 0, count)) {
      runs = SplitIndependentItems(*places, 0, threads, range.has_value());
    }
  }
  if (runs.empty()) return items.Extract(whole, nullptr, sink);
  return ExtractInParts(items, whole, runs, sink, range ? &*range : nullptr);
}

bool ZipPieces::AddWork(IInArchive* handler, const ZipEntryRange& window, PlaceHashes& places,
                        std::vector<uint64_t>& block_costs) const {
  ItemProperties properties(engine_, handler, HasEightBitNames(ArchiveFormat::kZip));
  const uint32_t first = FirstItemOf(window);
  const auto count = static_cast<uint32_t>(window.end - window.begin + first);
  const std::optional<std::vector<ItemPlace>> window_places =
      PlacesOfItems(properties, first, count);
  if (!window_places) return false;
  for (uint32_t j = first; j < count; ++j) {
    const ItemPlace& place = (*window_places)[j];
    block_costs[EntryOf(window, j) / kCostBlock] += place.cost;
    if (!place.key.empty()) places.Add(place.key);
  }
  return true;
}

std::vector<std::vector<ZipEntryRange>> ZipPieces::PlanLanes(unsigned threads) const {
  if (threads < 2 || !independent_) return {};
  std::vector<std::vector<ZipEntryRange>> lanes =
      dorvane::PlanLanes(block_costs_, directory_->entries, threads);
  std::vector<uint64_t> bounds{0};
  for (const auto& lane : lanes) {
    for (const ZipEntryRange& piece : lane) bounds.push_back(piece.end);
  }
  const std::optional<std::vector<ZipEntryRange>> placed =
      ZipEntryRanges(*file_, *directory_, bounds);
  if (!placed) return {};
  size_t next = 0;
  for (auto& lane : lanes) {
    for (ZipEntryRange& piece : lane) piece = (*placed)[next++];
  }
  return lanes;
}

Outcome ZipPieces::ExtractLanes(const ItemExtraction& items,
                                const std::vector<std::vector<ZipEntryRange>>& lanes,
                                ItemSink& sink) const {
  struct Lane {
    const std::vector<ZipEntryRange>* pieces = nullptr;
    std::unique_ptr<ItemSink> sink;  // of a lane after the first
    Outcome outcome;
    std::vector<ZipEntryRange> left;  // from the first whose own handler did not open
    std::exception_ptr error;
  };
  std::vector<Lane> work(lanes.size());
  for (size_t i = 0; i < work.size(); ++i) {
    work[i].pieces = &lanes[i];
    if (i > 0) work[i].sink = sink.Sibling();
  }
  // Once a lane fails, no lane after it begins another piece: its items come after the
  // failure.
  std::atomic<size_t> first_failed{work.size()};
  const auto run = [&](size_t i) {
    Lane& lane = work[i];
    ItemSink& lane_sink = i == 0 ? sink : *lane.sink;
    try {
      const std::vector<ZipEntryRange>& pieces = *lane.pieces;
      for (size_t p = 0; p < pieces.size(); ++p) {
        if (first_failed.load() < i) break;
        ComPtr<IInArchive> handler = OpenRange(pieces[p]);
        if (!handler) {
          // The rest of the lane goes through a handler of the whole zip, in item order, so
          // that its failures are recorded in that order too.
          lane.left.assign(pieces.begin() + static_cast<std::ptrdiff_t>(p), pieces.end());
          break;
        }
        const std::vector<uint32_t> indices = RangeItems(pieces[p]);
        const std::unique_ptr<PlainZipItems> plain = PlainItemsOf(pieces[p], second_entry_offset_);
        lane.outcome.Add(
            items.Extract(handler.get(), &indices, lane_sink, nullptr, false, plain.get()));
        handler->Close();
      }
    } catch (...) {
      lane.error = std::current_exception();
      for (size_t failed = first_failed.load();
           i < failed && !first_failed.compare_exchange_weak(failed, i);) {
      }
    }
  };
  RunInOrder(work.size(), run);

  Outcome outcome;
  bool failure_met = false;
  for (size_t i = 0; i < work.size(); ++i) {
    Lane& lane = work[i];
    if (!failure_met && !lane.error && !lane.left.empty()) {
      try {
        // The other lanes' handlers are closed by now: the memory one of them could not have
        // may be there.
        lane.outcome.Add(ExtractRanges(items, lane.left, nullptr, i == 0 ? sink : *lane.sink, 1));
      } catch (...) {
        lane.error = std::current_exception();
      }
    }
    failure_met = failure_met || lane.error;
    if (i > 0) sink.Absorb(*lane.sink);
    outcome.Add(lane.outcome);
  }
  // The first failure in item order ends the call, as it would have one item at a time.
  for (const Lane& lane : work) {
    if (lane.error) std::rethrow_exception(lane.error);
  }
  return outcome;
}

Outcome ZipPieces::ExtractRanges(const ItemExtraction& items,
                                 const std::vector<ZipEntryRange>& ranges, IInArchive* first_window,
                                 ItemSink& sink, unsigned threads) const {
  Outcome outcome;
  // In order, each range's handlers closed before the next opens: a later item at the place
  // of an earlier one wins as it does one item at a time.
  for (const ZipEntryRange& range : ranges) {
    ComPtr<IInArchive> own;
    if ((range.begin > 0 || first_window == nullptr) && !(own = OpenRange(range))) {
      outcome.Add(ExtractThroughWhole(items, {{range.begin, ranges.back().end, 0, 0}}, sink));
      break;
    }
    IInArchive* handler = own ? own.get() : first_window;
    const uint32_t first = FirstItemOf(range);
    const auto count = static_cast<uint32_t>(range.end - range.begin + first);
    std::vector<std::vector<uint32_t>> runs;
    if (threads > 1) {
      ItemProperties properties(engine_, handler, HasEightBitNames(items.format()));
      if (const auto places = PlacesOfItems(properties, first, count)) {
        runs = SplitIndependentItems(*places, first, threads, true);
      }
    }
    if (runs.empty()) {
      const std::vector<uint32_t> indices = RangeItems(range);
      const std::unique_ptr<PlainZipItems> plain = PlainItemsOf(range, second_entry_offset_);
      outcome.Add(items.Extract(handler, &indices, sink, nullptr, false, plain.get()));
    } else {
      outcome.Add(ExtractInParts(items, handler, runs, sink, &range));
    }
    if (own) own->Close();
  }
  return outcome;
}

Outcome ZipPieces::ExtractInParts(const ItemExtraction& items, IInArchive* lead,
                                  const std::vector<std::vector<uint32_t>>& runs, ItemSink& sink,
                                  const ZipEntryRange* window) const {
  struct Part {
    const std::vector<uint32_t>* indices = nullptr;
    std::unique_ptr<ItemSink> sink;
    ComPtr<IInArchive> archive;  // the part's own handler: a handler serves one part at a time
    // The handler holds the part's items alone, in their order, after the archive's first.
    bool sliced = false;
    std::vector<uint32_t> slice_indices;
    ZipEntryRange slice_range;  // where its handler's entries lie, when sliced
    uint64_t slice_first_entry_end = 0;
    Outcome outcome;
    bool done = false;
    std::exception_ptr error;
  };
  std::vector<Part> parts(runs.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    parts[i].indices = &runs[i];
    if (i > 0) parts[i].sink = sink.Sibling();
  }
  // Opened here, before any part is read: they are checked against lead.
  if (window != nullptr) {
    std::vector<Slice> slices = OpenSlices(lead, *window, runs);
    for (size_t i = 1; i < parts.size(); ++i) {
      parts[i].archive = std::move(slices[i].handler);
      parts[i].slice_range = slices[i].range;
      parts[i].slice_first_entry_end = slices[i].first_entry_end;
      parts[i].sliced = true;  // without a handler, it is left for lead
      for (uint32_t j = 1; j <= runs[i].size(); ++j) parts[i].slice_indices.push_back(j);
    }
  }
  // The first part through lead, each other through a handler of its own.
  RunInOrder(parts.size(), [&](size_t i) {
    Part& part = parts[i];
    try {
      if (i == 0) {
        part.outcome = items.Extract(lead, part.indices, sink);
        part.done = true;
        return;
      }
      if (!part.sliced) part.archive = OpenAnother();
      if (!part.archive) return;  // left for lead, once the others are done
      // A slice's handler holds the entries of its own bytes, whose plain items are ours.
      const std::unique_ptr<PlainZipItems> plain =
          part.sliced ? PlainItemsOf(part.slice_range, part.slice_first_entry_end) : nullptr;
      part.outcome =
          items.Extract(part.archive.get(), part.sliced ? &part.slice_indices : part.indices,
                        *part.sink, nullptr, false, plain.get());
      part.done = true;
    } catch (...) {
      part.error = std::current_exception();
    }
  });

  Outcome outcome = parts[0].outcome;
  for (size_t i = 1; i < parts.size(); ++i) {
    Part& part = parts[i];
    if (!part.done && !part.error && !parts[0].error) {
      try {
        part.outcome = items.Extract(lead, part.indices, *part.sink);
      } catch (...) {
        part.error = std::current_exception();
      }
    }
    if (part.archive) part.archive->Close();
    part.archive.Reset();
    sink.Absorb(*part.sink);
    outcome.Add(part.outcome);
  }
  // The first failure in item order ends the call, as it would have one item at a time.
  for (const Part& part : parts) {
    if (part.error) std::rethrow_exception(part.error);
  }
  return outcome;
}

std::vector<ZipPieces::Slice> ZipPieces::OpenSlices(
    IInArchive* lead, const ZipEntryRange& window,
    const std::vector<std::vector<uint32_t>>& runs) const {
  std::vector<Slice> slices(runs.size());
  // Where the second entry begins (in the first window: the first entry leads every piece),
  // each run's first entry after the first run, and the window's end.
  std::vector<uint64_t> wanted;
  if (window.begin == 0) wanted.push_back(1);
  for (size_t i = 1; i < runs.size(); ++i) wanted.push_back(EntryOf(window, runs[i].front()));
  wanted.push_back(window.end);
  const std::optional<std::vector<uint64_t>> offsets = ZipEntryOffsets(
      *file_, *directory_, wanted, ZipEntryPlace{window.begin, window.begin_offset});
  if (!offsets) return slices;
  const uint64_t lead_end = window.begin == 0 ? offsets->front() : second_entry_offset_;
  const uint64_t* run_offsets = offsets->data() + (window.begin == 0 ? 1 : 0);
  for (size_t i = 1; i < runs.size(); ++i) {
    const std::vector<uint32_t>& run = runs[i];
    // Runs are consecutive indices, as a piece of the directory is consecutive entries.
    const uint64_t next = i + 1 < runs.size() ? EntryOf(window, runs[i + 1].front()) : window.end;
    if (run.back() - run.front() + 1 != run.size() || EntryOf(window, run.back()) + 1 != next) {
      continue;
    }
    // The piece is led by the first entry, whose item the engine takes for the archive's start
    // (without it, the data before the piece's first item would be a stub to it).
    ComPtr<IInArchive> slice = OpenDirectoryPiece(
        {{directory_->offset, lead_end}, {run_offsets[i - 1], run_offsets[i]}}, run.size() + 1);
    if (!slice) continue;
    if (SliceHoldsRun(engine_, lead, slice.get(), run)) {
      slices[i].handler = std::move(slice);
      slices[i].range = {EntryOf(window, run.front()), next, run_offsets[i - 1], run_offsets[i]};
      slices[i].first_entry_end = lead_end;
    } else {
      slice->Close();
    }
  }
  return slices;
}

}  // namespace dorvane::sevenzip
