// A zip read on several threads through handlers of the engine over pieces of its central
// directory: a handler over the first entry and a run of others holds those items alone, in
// their order, so threads share the items without each holding the whole list. A zip of more
// entries than a window is read a window of its directory at a time, so that the engine holds
// a window's items, not the zip's.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/place_claims.h"
#include "archive/sevenzip/engine_streams.h"
#include "archive/sevenzip/item_extraction.h"
#include "archive/sevenzip/zip_plain_items.h"
#include "archive/zip_directory.h"

namespace dorvane::sevenzip {

class ZipPieces {
 public:
  /// The zip in file, read with handlers of class_id; a split zip's volumes are looked for
  /// beside set_path.
  ZipPieces(const EngineLibrary& engine, std::shared_ptr<File> file, const Guid& class_id,
            std::string set_path);

  /// For a zip of more entries than a window: a handler of its first window, with the windows
  /// kept for ExtractWindowed. Null, with nothing kept, for a smaller zip, or where the
  /// engine's own reading of the whole zip faults it or differs from the windows' in any item.
  /// threads: how many the items may be read on.
  ComPtr<IInArchive> OpenWindowed(unsigned threads);
  bool windowed() const { return !windows_.empty(); }

  /// The items of a windowed zip, first_window holding its first window's items: a window
  /// after another where items meet, else lanes of pieces on up to threads threads.
  Outcome ExtractWindowed(const ItemExtraction& items, IInArchive* first_window, ItemSink& sink,
                          unsigned threads);
  /// The items of the zip opened whole with handler whole: on up to threads threads where they
  /// are independent (through pieces of the directory where it agrees with the handler), else
  /// one after the other.
  Outcome ExtractWhole(const ItemExtraction& items, IInArchive* whole, ItemSink& sink,
                       unsigned threads);

 private:
  /// A handler of the first window, where the engine's own reading of the whole zip opens
  /// cleanly and agrees with the windows' handlers item for item; null where it does not.
  ComPtr<IInArchive> OpenWindowsAgreeing(unsigned threads);
  /// A handler over pieces of the zip's central directory: the ranges of the file given, whole
  /// entries led by the first entry, in their order. Null when it does not open cleanly or
  /// holds another number of items than entries.
  ComPtr<IInArchive> OpenDirectoryPiece(const std::vector<SplicedInStream::Range>& ranges,
                                        uint64_t entries) const;
  /// A handler of a windowed zip that holds the range's items (after the first entry's, unless
  /// the range begins with it); null when it does not.
  ComPtr<IInArchive> OpenRange(const ZipEntryRange& range) const;
  /// A second handler of the whole zip; null when it does not open (the engine's answer in
  /// result when given).
  ComPtr<IInArchive> OpenAnother(HRESULT* result = nullptr) const;
  /// The entries of the ranges through a handler of the whole zip, where the handlers of their
  /// pieces cannot be had; an outcome of kOutOfMemory where that one cannot be had for memory.
  Outcome ExtractThroughWhole(const ItemExtraction& items, const std::vector<ZipEntryRange>& ranges,
                              ItemSink& sink) const;

  /// A decoder of the plain items of a handler over pieces of the directory: the range's
  /// entries, led by the first entry (which ends at first_entry_end) where the range does not
  /// begin the directory. Null where there is none.
  std::unique_ptr<PlainZipItems> PlainItemsOf(const ZipEntryRange& range,
                                              uint64_t first_entry_end) const;

  /// Adds the places of the window's items (held by its handler) and their work by blocks of
  /// entries; false where their places depend on the order of extraction.
  bool AddWork(IInArchive* handler, const ZipEntryRange& window, PlaceHashes& places,
               std::vector<uint64_t>& block_costs) const;
  /// A windowed zip's items cut into lanes of consecutive entries of about the same work, one
  /// for each thread, each lane cut into pieces that a handler at a time holds; nothing when
  /// the items are too few or too small to gain, or not all independent.
  std::vector<std::vector<ZipEntryRange>> PlanLanes(unsigned threads) const;
  /// Each lane on a thread of its own, the first on this thread: the lanes' items are
  /// independent, so only the record of what failed keeps their order.
  Outcome ExtractLanes(const ItemExtraction& items,
                       const std::vector<std::vector<ZipEntryRange>>& lanes, ItemSink& sink) const;
  /// The ranges' items (consecutive ranges, in order), each range through a handler of its own
  /// (first_window, when given, for a range that begins the directory), on up to threads
  /// threads where its items are independent; from a range whose handler cannot be had on,
  /// through a handler of the whole zip.
  Outcome ExtractRanges(const ItemExtraction& items, const std::vector<ZipEntryRange>& ranges,
                        IInArchive* first_window, ItemSink& sink, unsigned threads) const;
  /// Each run of indices on a thread and a handler of its own, the first on this thread
  /// through lead: a handler of the whole zip, or of the range (window) given, whose runs may
  /// then be read through slices of the directory.
  Outcome ExtractInParts(const ItemExtraction& items, IInArchive* lead,
                         const std::vector<std::vector<uint32_t>>& runs, ItemSink& sink,
                         const ZipEntryRange* window) const;
  /// A handler of the directory cut to the first entry and a run's entries, and where they lie.
  struct Slice {
    ComPtr<IInArchive> handler;
    ZipEntryRange range;  // the run's entries
    uint64_t first_entry_end = 0;
  };
  /// For each run of indices of the window's handler lead after the first, a slice whose items
  /// are those items in their order; one without a handler where there is none.
  std::vector<Slice> OpenSlices(IInArchive* lead, const ZipEntryRange& window,
                                const std::vector<std::vector<uint32_t>>& runs) const;

  const EngineLibrary& engine_;
  std::shared_ptr<File> file_;
  Guid class_id_;
  std::string set_path_;
  std::optional<ZipCentralDirectory> directory_;  // where pieces of it can stand for the whole
  // A windowed zip's windows, and where its second entry begins (the first entry leads every
  // piece of the directory).
  std::vector<ZipEntryRange> windows_;
  uint64_t second_entry_offset_ = 0;
  std::u16string first_item_path_;  // as the engine gives it from the first entry
  // The work of a windowed zip's items by blocks of kCostBlock entries, and whether no two of
  // them meet (so that lanes of them may go on threads of their own).
  std::vector<uint64_t> block_costs_;
  bool independent_ = false;
};

}  // namespace dorvane::sevenzip
