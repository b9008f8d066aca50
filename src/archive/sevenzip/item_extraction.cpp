#include "archive/sevenzip/item_extraction.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "archive/archive_reader.h"
#include "archive/item_names.h"
#include "archive/sevenzip/engine_items.h"
#include "archive/sevenzip/engine_open.h"
#include "archive/tar_header.h"

namespace dorvane::sevenzip {
namespace {

// The engine's result for an item whose data ends before the space the archive gives it.
constexpr int32_t kResultDataAfterEnd = 6;

/// What an item's failing operation result means, as the outcome error tells it.
std::string OperationResultText(int32_t result, bool encrypted) {
  // Without a password the engine reports an encrypted item as unsupported or damaged.
  if (encrypted && result >= 1 && result <= 3) return kEncryptedItem;
  switch (result) {
    case 1:
      return "unsupported method";
    case 2:
      return "data error";
    case 3:
      return "CRC error";
    case 4:
      return "data unavailable";
    case 5:
      return "unexpected end of data";
    case 6:
      return "data after the end of the item";
    case 7:
      return "not an archive";
    case 8:
      return "headers error";
    case 9:
      return kEncryptedItem;  // a wrong password: none is ever given
    default:
      return "error " + std::to_string(result);
  }
}

class ExtractCallback final : public EngineObject<ExtractCallback, IArchiveExtractCallback> {
 public:
  /// A tar_item's name gets ".tar": a compressed tar, expanded as a tar whatever its name.
  /// merges_volumes: the handler joins the parts of an item from several volumes (RAR,
  /// cabinets) and marks one whose next part it did not find. With split, an ARJ volume's items:
  /// the first may go on from the volume before, and the last goes on in the next one when the
  /// volume says one follows (volume_goes_on).
  ExtractCallback(const EngineLibrary& engine, IInArchive* archive, ItemWriter& writer,
                  std::u16string unnamed_item_name, bool eight_bit_names, bool tar_item,
                  bool merges_volumes, SplitItem* split, bool volume_goes_on, uint32_t item_count,
                  PlainZipItems* plain)
      : properties_(engine, archive, eight_bit_names),
        writer_(writer),
        progress_(writer.sink().progress()),
        unnamed_item_name_(std::move(unnamed_item_name)),
        tar_item_(tar_item),
        merges_volumes_(merges_volumes),
        split_(split),
        volume_goes_on_(volume_goes_on),
        item_count_(item_count),
        plain_(plain) {}
  static bool Offers(const Guid& iid) {
    return iid == IProgress::kIid || iid == IArchiveExtractCallback::kIid;
  }

  HRESULT DORVANE_COM SetTotal(uint64_t total) override {
    // The bytes done are counted as the sink writes them; this adds what is to come.
    if (progress_ != nullptr && total > total_) progress_->AddBytesTotal(total - total_);
    total_ = std::max(total_, total);
    return kOk;
  }
  /// A stop the host asked for ends the extraction here: the item being written is dropped.
  HRESULT DORVANE_COM SetCompleted(const uint64_t*) override {
    try {
      if (progress_ != nullptr) progress_->Checkpoint();
      return kOk;
    } catch (...) {
      return errors_.Keep();
    }
  }

  HRESULT DORVANE_COM GetStream(uint32_t index, ISequentialOutStream** stream,
                                int32_t ask_mode) override {
    try {
      if (stream == nullptr) return kInvalidArgument;
      *stream = nullptr;
      current_.Reset();
      made_.reset();
      asked_ = std::nullopt;
      if (writer_.failed()) return kAbort;  // Finish raises it
      const ItemFacts facts = properties_.FactsOf(index);
      current_index_ = index;
      current_encrypted_ = facts.encrypted;
      // The engine may call the part it has whole: the item would come out cut.
      current_cut_ = merges_volumes_ && facts.kind == ItemKind::kFile &&
                     properties_.BoolProperty(index, kpidSplitAfter);
      std::u16string path = facts.has_path ? facts.path : unnamed_item_name_;
      if (tar_item_ && !path.empty()) path = WithTarExtension(path);
      // A failing result for an item the engine only tests (one it cannot decode) is still
      // an item not extracted.
      if (facts.kind != ItemKind::kDirectory) asked_ = path;
      if (ask_mode != kAskExtract) return kOk;
      // No password is given: an encrypted item could only come out as garbage or empty, so
      // whatever file of its name exists stays as it is.
      if (facts.encrypted && facts.kind == ItemKind::kFile) {
        asked_ = std::nullopt;
        writer_.Record(path, kEncryptedItem);
        return kOk;
      }
      if (facts.name_lost) {  // never written under a name that is not its own
        asked_ = std::nullopt;
        writer_.Record(facts.stored_path, "the name is no text of the OEM code page");
        return kOk;
      }
      current_carried_ = false;
      current_continues_ = false;
      if (split_ != nullptr && facts.kind == ItemKind::kFile) {
        const std::optional<uint64_t> position = properties_.UInt64Property(index, kpidPosition);
        if (TakeSplitItem(path, position, index, stream)) return kOk;
        if (position && *position > 0) {  // its first part was never met
          asked_ = std::nullopt;
          writer_.Record(path, "its first part is in a volume that is missing");
          return kOk;
        }
        current_carried_ = position.has_value() && volume_goes_on_ && index + 1 == item_count_;
        current_path_ = path;
      }
      ItemHeader header;
      header.path = std::move(path);
      header.kind = facts.kind;
      header.link_target = facts.link_target;
      std::optional<uint64_t> size;
      if (facts.kind == ItemKind::kFile) size = properties_.UInt64Property(index, kpidSize);
      // A plain zip item is decoded here, and the engine, given no stream, skips it; any other
      // is the engine's to decode.
      const std::optional<std::span<const uint8_t>> plain_data =
          plain_ != nullptr && facts.kind == ItemKind::kFile && split_ == nullptr
              ? plain_->Decode(index, properties_)
              : std::nullopt;
      ItemWriter::Start start = writer_.Begin(std::move(header), size);
      // The writer ends the item now: a skip is recorded, a folder is made as items need it.
      asked_ = std::nullopt;
      if (start.outcome != ItemStart::Outcome::kWrite) {
        made_ = std::move(start.item);  // nothing to write: the engine skips the item
        return kOk;
      }
      if (plain_data) {
        start.item->Write(plain_data->data(), plain_data->size());
        start.item->End({});
        return kOk;
      }
      auto* out = new ItemOutStream(std::move(start.item));
      out->AddRef();
      current_ = ComPtr<ItemOutStream>(out);
      *stream = out;
      return kOk;
    } catch (...) {
      return errors_.Keep();
    }
  }

  HRESULT DORVANE_COM PrepareOperation(int32_t) override { return kOk; }

  HRESULT DORVANE_COM SetOperationResult(int32_t result) override {
    try {
      if (!current_) {
        const std::optional<std::u16string> asked = std::exchange(asked_, std::nullopt);
        std::unique_ptr<WriterItem> made = std::move(made_);
        if (result == kResultOk) return kOk;
        const std::string reason = OperationResultText(result, current_encrypted_);
        if (made) {
          made->End(ItemEnd::Failed(reason));
        } else if (asked) {
          writer_.Record(*asked, reason);
        }
        return writer_.failed() ? kAbort : kOk;
      }
      ComPtr<ItemOutStream> done = std::move(current_);
      WriterItem& item = done->item();
      if (result == kResultOk && current_carried_) {
        item.RaiseIfWriteFailed();
        const std::optional<uint64_t> written = item.output()->file()->Size();
        if (!written) item.output()->RaiseWriteError();
        split_->output = std::move(done);
        split_->path = current_path_;
        split_->surely_goes_on = !current_continues_;
        split_->next_position = *written;
      } else if (result == kResultOk && current_cut_) {
        item.End(ItemEnd::Failed(kCutItemReason));
      } else if (result == kResultOk) {
        item.End({});
      } else {
        // Bytes left over after an item's data (before the next header) lose nothing when the
        // data is whole and its checksum holds.
        item.End(ItemEnd::Failed(OperationResultText(result, current_encrypted_),
                                 result == kResultDataAfterEnd && !current_cut_ && !current_carried_
                                     ? ExpectedData()
                                     : std::nullopt));
      }
      return writer_.failed() ? kAbort : kOk;
    } catch (...) {
      return errors_.Keep();
    }
  }

  /// Hands the engine the open output of the item split from the volume before when this item
  /// is its next part; else that item ends there. True when the output was taken.
  bool TakeSplitItem(const std::u16string& path, std::optional<uint64_t> position, uint32_t index,
                     ISequentialOutStream** stream) {
    if (!split_->output) return false;
    if (!position || *position == 0 || *position != split_->next_position || path != split_->path) {
      split_->Settle(false);
      return false;
    }
    current_ = std::move(split_->output);
    current_->AddRef();
    *stream = current_.get();
    current_carried_ = volume_goes_on_ && index + 1 == item_count_;
    current_continues_ = true;
    current_path_ = path;
    return true;
  }

  /// Raises what the callbacks could not: the first error, else a write that failed where the
  /// engine gave up on the item without a result.
  void RaiseDeferredError() {
    writer_.Finish();
    errors_.RaiseIfAny();
    if (current_) current_->item().RaiseIfWriteFailed();
    current_.Reset();
  }

 private:
  /// The size and checksum the archive gives the current item, where it gives both.
  std::optional<ItemEnd::Whole> ExpectedData() {
    const std::optional<uint64_t> size = properties_.UInt64Property(current_index_, kpidSize);
    const std::optional<uint32_t> crc = properties_.UInt32Property(current_index_, kpidCrc);
    if (!size || !crc) return std::nullopt;
    return ItemEnd::Whole{*size, *crc};
  }

  ItemProperties properties_;
  ItemWriter& writer_;
  CallProgress* progress_;
  uint64_t total_ = 0;  // the bytes the engine said it would extract
  std::u16string unnamed_item_name_;
  bool tar_item_;
  ComPtr<ItemOutStream> current_;
  std::unique_ptr<WriterItem> made_;  // an item the sink made without data, until its result
  uint32_t current_index_ = 0;
  bool current_encrypted_ = false;
  bool current_cut_ = false;
  bool merges_volumes_;  // an item's parts in several volumes are one item of the engine's
  SplitItem* split_;
  bool volume_goes_on_;
  uint32_t item_count_;
  bool current_carried_ = false;    // the item goes on in the next volume: it stays open
  bool current_continues_ = false;  // the item is a later part of one split before
  std::u16string current_path_;
  std::optional<std::u16string> asked_;  // the item the engine only tests, until its result
  PlainZipItems* plain_;                 // a zip's items decoded without the engine, when given
  DeferredError errors_;
};

}  // namespace

std::string ArchiveFaultText(uint32_t flags) {
  static constexpr std::pair<uint32_t, const char*> kFaults[] = {
      {1u << 1, "headers error"},        {1u << 2, "encrypted headers error"},
      {1u << 3, "the start is missing"}, {1u << 5, "unexpected end of the archive"},
      {1u << 7, "unsupported feature"},  {1u << 8, "unsupported method"},
      {1u << 9, "data error"},           {1u << 10, "CRC error"}};
  std::string text;
  for (const auto& [flag, fault] : kFaults) {
    if ((flags & flag) == 0) continue;
    if (!text.empty()) text += ", ";
    text += fault;
  }
  return text;
}

void RecordOutcome(const Outcome& outcome, ItemSink& sink) {
  if (const std::string fault = ArchiveFaultText(outcome.error_flags); !fault.empty()) {
    sink.RecordArchiveFault(fault);
  } else if (outcome.result == kOutOfMemory) {
    sink.RecordArchiveFault(std::string(kNoMemoryFault) + " to its end");
  } else if (outcome.result != kOk) {
    sink.RecordArchiveFault("the archive could not be read to its end (" +
                            EngineResultText(outcome.result) + ")");
  }
}

void SplitItem::Settle(bool cut) {
  if (!output) return;
  ComPtr<ItemOutStream> done = std::move(output);
  done->item().End(cut || surely_goes_on ? ItemEnd::Failed(kCutItemReason) : ItemEnd());
}

Outcome ItemExtraction::Extract(IInArchive* archive, const std::vector<uint32_t>* indices,
                                ItemSink& sink, SplitItem* split, bool volume_goes_on,
                                PlainZipItems* plain) const {
  uint32_t count = 0;
  if (split != nullptr && archive->GetNumberOfItems(&count) != kOk) count = 0;
  const bool merges_volumes = format_ == ArchiveFormat::kRar || format_ == ArchiveFormat::kCab;
  // A 7z's files are made on workers, several at once, while the engine decodes on threads of
  // its own and only hands their bytes over.
  ItemWriter writer(sink, format_ == ArchiveFormat::kSevenZip && split == nullptr
                              ? WritePolicy::kApart
                              : WritePolicy::kInline);
  ComPtr<ExtractCallback> callback(
      new ExtractCallback(engine_, archive, writer, unnamed_, HasEightBitNames(format_), tar_item_,
                          merges_volumes, split, volume_goes_on, count, plain));
  Outcome outcome;
  outcome.result = indices != nullptr
                       ? archive->Extract(indices->data(), static_cast<uint32_t>(indices->size()),
                                          0, callback.get())
                       : archive->Extract(nullptr, 0xFFFFFFFF, 0, callback.get());
  callback->RaiseDeferredError();
  outcome.error_flags = ErrorFlagsOf(engine_, archive);
  return outcome;
}

}  // namespace dorvane::sevenzip
