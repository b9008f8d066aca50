// An archive reader over the 7-Zip engine's IInArchive.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_reader.h"
#include "archive/sevenzip/engine_library.h"
#include "archive/sevenzip/engine_streams.h"
#include "archive/zip_directory.h"

namespace dorvane::sevenzip {

struct SplitItem;

class EngineReader final : public ArchiveReader {
 public:
  /// Loads the engine (raising its load errors) for a format; the engine's class ids of the
  /// format are tried in order when the archive is opened.
  explicit EngineReader(ArchiveFormat format);
  ~EngineReader() override;

  void Open(File file, const std::string& path, const std::string& set_path) override;
  bool ExtractTo(ItemSink& sink) override;
  std::vector<std::string> SetVolumePaths() const override;
  std::optional<std::vector<NativeString>> ItemPlaces() override;
  std::optional<std::u16string> CompressedTarName() override;
  File* ArchiveFile() override { return file_.get(); }

 private:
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
  bool OpenAs(const Guid& format_id, bool first);
  /// Opens a zip of more entries than a window holds over its first window only (see
  /// window_offsets_); false, with nothing opened, where that does not hold every entry of the
  /// window one for one.
  bool OpenWindowed();
  /// Whether an ARJ archive announces a next volume, and the volumes beside it by name.
  void FindArjVolumes();
  /// True when the archive is one compressed stream whose content is a tar.
  bool SingleItemIsTar();
  uint32_t ItemCount() const;
  /// Extracts the items (all of them without indices) with that handler into the sink. An
  /// ARJ volume's handler takes the item split from the volume before (split) and leaves its
  /// own last one there when it goes on in the next volume (volume_goes_on).
  Outcome ExtractItems(IInArchive* archive, const std::vector<uint32_t>* indices, ItemSink& sink,
                       SplitItem* split = nullptr, bool volume_goes_on = false) const;
  /// An ARJ volume set, volume after volume: an item split over volumes comes out whole.
  void ExtractArjSet(ItemSink& sink);
  /// Records the faults of one extraction call.
  static void RecordOutcome(const Outcome& outcome, ItemSink& sink);
  /// Entries [begin, end) of a zip's central directory, where the first of them begins, and
  /// the handler that holds their items: from index 0 when begin is 0, else after the first
  /// entry's item.
  struct DirectoryWindow {
    uint64_t begin = 0;
    uint64_t end = 0;
    uint64_t begin_offset = 0;
    IInArchive* handler = nullptr;
    /// The entry of an item of the handler.
    uint64_t EntryOf(uint32_t index) const { return begin == 0 ? index : begin + index - 1; }
  };
  /// Entries [begin, end) of a zip's central directory and where they lie in the file.
  struct DirectoryPiece {
    uint64_t begin = 0;
    uint64_t end = 0;
    uint64_t begin_offset = 0;
    uint64_t end_offset = 0;
  };
  /// A windowed zip's items cut into lanes of consecutive entries of about the same work, one
  /// for each thread, each lane cut into pieces that a handler at a time holds; nothing when
  /// the items are too few or too small to gain, or not all independent (see
  /// SplitIndependentItems).
  std::vector<std::vector<DirectoryPiece>> PlanLanes() const;
  /// Each lane on a thread of its own, the first on this thread: the lanes' items are
  /// independent, so only the record of what failed keeps their order.
  Outcome ExtractLanes(const std::vector<std::vector<DirectoryPiece>>& lanes, ItemSink& sink);
  /// A handler of a windowed zip that holds the piece's items (after the first entry's, unless
  /// the piece begins with it); null when it does not.
  ComPtr<IInArchive> OpenPiece(const DirectoryPiece& piece) const;
  /// The piece of the directory in window i of a windowed zip.
  DirectoryPiece WindowPiece(size_t i) const;
  /// A windowed zip's items, a window at a time, each through handlers of its own.
  void ExtractWindows(ItemSink& sink);
  /// The items of one window, on several threads where they are independent.
  Outcome ExtractWindow(const DirectoryWindow& window, ItemSink& sink);
  /// The items from entry begin on through a handler of the whole zip, where a window's
  /// handler does not hold its entries.
  Outcome ExtractRestWhole(uint64_t begin, ItemSink& sink);
  /// The items of the pieces through a handler of the whole zip, where their own did not open.
  Outcome ExtractPiecesWhole(const std::vector<const DirectoryPiece*>& pieces, ItemSink& sink);
  /// A handler over pieces of the zip's central directory: the ranges of the file given, whole
  /// entries led by the first entry, in their order. Null when it does not open cleanly or
  /// holds another number of items than entries.
  ComPtr<IInArchive> OpenDirectoryPiece(const std::vector<SplicedInStream::Range>& ranges,
                                        uint64_t entries) const;
  /// Each run of indices on a thread and a handler of its own, the first on this thread
  /// through lead (the archive's handler, or a window's when window is given).
  Outcome ExtractInParts(IInArchive* lead, const std::vector<std::vector<uint32_t>>& indices,
                         ItemSink& sink, const DirectoryWindow* window = nullptr);
  /// A second handler of the opened format over the same file; null when it does not open.
  ComPtr<IInArchive> OpenAnother() const;
  /// For each run of indices of the window's handler after the first, a handler of a zip's
  /// central directory cut to the first entry and the run's entries, whose items are those
  /// items in their order; null where it is not.
  std::vector<ComPtr<IInArchive>> OpenSlices(
      const DirectoryWindow& window, const std::vector<std::vector<uint32_t>>& indices) const;
  /// True when the slice's items are, one for one, the first item and the items of the run
  /// of the lead handler.
  bool SliceHoldsRun(IInArchive* lead, IInArchive* slice, const std::vector<uint32_t>& run) const;

  std::shared_ptr<EngineLibrary> engine_;
  ArchiveFormat format_;
  std::vector<Guid> format_ids_;
  std::string path_;
  std::string set_path_;    // where the set's other volumes are looked for
  std::u16string unnamed_;  // the name of a single-stream archive's item
  std::shared_ptr<File> file_;
  Guid opened_class_id_;   // the class id the archive opened as
  bool tar_item_ = false;  // its one item is a tar
  ComPtr<IInStream> stream_;
  ComPtr<IInArchive> archive_;
  // A zip's central directory, where pieces of it can stand for the whole.
  std::optional<ZipCentralDirectory> zip_directory_;
  // A zip of many entries is read a window of its directory at a time, so that the engine
  // holds a window's items, not the zip's: where each window's first entry begins (the
  // directory's end last), and where the second entry begins (the first entry leads every
  // piece of the directory). archive_ then holds the first window. Empty for any other archive.
  std::vector<uint64_t> window_offsets_;
  uint64_t second_entry_offset_ = 0;
  std::u16string first_item_path_;  // as the engine gives it from the first entry
  // An ARJ archive that announces a next volume, and the volumes found after it.
  bool arj_set_ = false;
  std::vector<std::string> arj_volume_paths_;
};

}  // namespace dorvane::sevenzip
