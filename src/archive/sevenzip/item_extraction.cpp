#include "archive/sevenzip/item_extraction.h"

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

#include "archive/archive_reader.h"
#include "archive/crc32.h"
#include "archive/item_names.h"
#include "archive/item_queue.h"
#include "archive/sevenzip/engine_items.h"
#include "archive/sevenzip/engine_open.h"
#include "archive/tar_header.h"

namespace dorvane::sevenzip {
namespace {

// A file item of this size or more is written on a thread of its own while it is decoded.
constexpr uint64_t kWriteBehindSize = 2 << 20;
// The engine's result for an item whose data ends before the space the archive gives it.
constexpr int32_t kResultDataAfterEnd = 6;
// The written data of such an item is read back this much at a time to be checked.
constexpr size_t kCheckBlock = 64 << 10;

/// True when the file holds exactly size bytes whose CRC-32 is crc.
bool HoldsData(File& file, uint64_t size, uint32_t crc) {
  if (file.Size() != size) return false;
  std::vector<char> block(kCheckBlock);
  uint32_t sum = 0;
  for (uint64_t offset = 0; offset < size;) {
    const int64_t got = file.ReadAt(
        block.data(), static_cast<size_t>(std::min<uint64_t>(kCheckBlock, size - offset)), offset);
    if (got <= 0) return false;
    sum = Crc32Update(sum, block.data(), static_cast<size_t>(got));
    offset += static_cast<uint64_t>(got);
  }
  return sum == crc;
}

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

/// An item's data on its way to the queue that makes its file.
class QueuedOutStream final : public EngineObject<QueuedOutStream, ISequentialOutStream> {
 public:
  explicit QueuedOutStream(ItemQueue& queue) : queue_(queue) {}
  static bool Offers(const Guid& iid) { return iid == ISequentialOutStream::kIid; }
  HRESULT DORVANE_COM Write(const void* data, uint32_t size, uint32_t* processed) override {
    if (processed != nullptr) *processed = 0;
    try {
      if (!queue_.Write(data, size)) return kFail;
    } catch (const std::bad_alloc&) {
      return kFail;
    }
    if (processed != nullptr) *processed = size;
    return kOk;
  }

 private:
  ItemQueue& queue_;
};

class ExtractCallback final : public EngineObject<ExtractCallback, IArchiveExtractCallback> {
 public:
  /// A tar_item's name gets ".tar": a compressed tar, expanded as a tar whatever its name.
  /// merges_volumes: the handler joins the parts of an item from several volumes (RAR,
  /// cabinets) and marks one whose next part it did not find. With split, an ARJ volume's items:
  /// the first may go on from the volume before, and the last goes on in the next one when the
  /// volume says one follows (volume_goes_on).
  ExtractCallback(const EngineLibrary& engine, IInArchive* archive, ItemSink& sink,
                  std::u16string unnamed_item_name, bool eight_bit_names, bool tar_item,
                  bool merges_volumes, SplitItem* split, bool volume_goes_on, uint32_t item_count,
                  ItemQueue* queue)
      : properties_(engine, archive, eight_bit_names),
        sink_(sink),
        queue_(queue),
        unnamed_item_name_(std::move(unnamed_item_name)),
        tar_item_(tar_item),
        merges_volumes_(merges_volumes),
        split_(split),
        volume_goes_on_(volume_goes_on),
        item_count_(item_count) {}
  static bool Offers(const Guid& iid) {
    return iid == IProgress::kIid || iid == IArchiveExtractCallback::kIid;
  }

  HRESULT DORVANE_COM SetTotal(uint64_t total) override {
    // The bytes done are counted as the sink writes them; this adds what is to come.
    if (sink_.progress() != nullptr && total > total_) {
      sink_.progress()->AddBytesTotal(total - total_);
    }
    total_ = std::max(total_, total);
    return kOk;
  }
  /// A stop the host asked for ends the extraction here: the item being written is dropped.
  HRESULT DORVANE_COM SetCompleted(const uint64_t*) override {
    try {
      if (sink_.progress() != nullptr) sink_.progress()->Checkpoint();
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
      asked_ = std::nullopt;
      queued_item_ = false;
      if (queue_ != nullptr && queue_->failed()) return kAbort;  // Finish raises it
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
        RecordItem(path, kEncryptedItem);
        return kOk;
      }
      if (facts.name_lost) {  // never written under a name that is not its own
        asked_ = std::nullopt;
        RecordItem(facts.stored_path, "the name is no text of the OEM code page");
        return kOk;
      }
      current_carried_ = false;
      current_continues_ = false;
      if (split_ != nullptr && facts.kind == ItemKind::kFile) {
        const std::optional<uint64_t> position = properties_.UInt64Property(index, kpidPosition);
        if (TakeSplitItem(path, position, index, stream)) return kOk;
        if (position && *position > 0) {  // its first part was never met
          asked_ = std::nullopt;
          sink_.Record(path, "its first part is in a volume that is missing");
          return kOk;
        }
        current_carried_ = position.has_value() && volume_goes_on_ && index + 1 == item_count_;
        current_path_ = path;
      }
      ItemHeader header;
      header.path = std::move(path);
      header.kind = facts.kind;
      header.link_target = facts.link_target;
      if (queue_ != nullptr) {
        if (header.kind == ItemKind::kDirectory) return kOk;  // the sink makes nothing for it
        queue_->Begin(std::move(header));
        queued_item_ = true;
        *stream = new QueuedOutStream(*queue_);  // the creator's reference goes to the engine
        return kOk;
      }
      ItemStart start = sink_.Begin(header);
      if (start.skipped()) asked_ = std::nullopt;  // recorded already
      if (!start.output) return kOk;               // nothing to write: the engine skips the item
      auto* out = new ItemOutStream(std::move(start.output));
      out->AddRef();
      if (facts.kind == ItemKind::kFile &&
          properties_.UInt64Property(index, kpidSize).value_or(0) >= kWriteBehindSize) {
        out->WriteBehind();
      }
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
      if (queued_item_) {
        queued_item_ = false;
        queue_->End(
            result == kResultOk,
            result == kResultOk ? std::string() : OperationResultText(result, current_encrypted_),
            std::exchange(asked_, std::nullopt));
        return queue_->failed() ? kAbort : kOk;
      }
      if (!current_) {
        if (result != kResultOk && asked_) {
          RecordItem(*asked_, OperationResultText(result, current_encrypted_));
        }
        asked_ = std::nullopt;
        return kOk;
      }
      asked_ = std::nullopt;
      ComPtr<ItemOutStream> done = std::move(current_);
      ItemOutput& output = done->output();
      if (output.write_failed()) output.RaiseWriteError();
      // Bytes left over after an item's data (before the next header) lose nothing when the
      // data is whole and its checksum holds.
      if (result == kResultDataAfterEnd && WrittenDataChecks(output)) result = kResultOk;
      if (result == kResultOk && current_carried_) {
        const std::optional<uint64_t> written = output.file()->Size();
        if (!written) output.RaiseWriteError();
        split_->output = std::move(done);
        split_->path = current_path_;
        split_->surely_goes_on = !current_continues_;
        split_->next_position = *written;
      } else if (result == kResultOk && current_cut_) {
        output.Fail(kCutItemReason);
      } else if (result == kResultOk) {
        output.Commit();
      } else {
        output.Fail(OperationResultText(result, current_encrypted_));
      }
      return kOk;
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
    if (queue_ != nullptr) queue_->Finish();
    errors_.RaiseIfAny();
    if (current_ && current_->output().write_failed()) current_->output().RaiseWriteError();
    current_.Reset();
  }

 private:
  /// True when the current item's file holds the data its size and checksum in the archive
  /// give; false where the archive gives neither.
  bool WrittenDataChecks(ItemOutput& output) {
    const std::optional<uint64_t> size = properties_.UInt64Property(current_index_, kpidSize);
    const std::optional<uint32_t> crc = properties_.UInt32Property(current_index_, kpidCrc);
    return output.file() != nullptr && size && crc && HoldsData(*output.file(), *size, *crc);
  }

  /// ItemSink::Record, in its turn among the queued steps when the sink works behind.
  void RecordItem(std::u16string path, std::string reason) {
    if (queue_ != nullptr) {
      queue_->Record(std::move(path), std::move(reason));
    } else {
      sink_.Record(path, std::move(reason));
    }
  }

  ItemProperties properties_;
  ItemSink& sink_;
  uint64_t total_ = 0;        // the bytes the engine said it would extract
  ItemQueue* queue_;          // the sink works behind on a thread of its own (when not null)
  bool queued_item_ = false;  // the item asked for last went to the queue
  std::u16string unnamed_item_name_;
  bool tar_item_;
  ComPtr<ItemOutStream> current_;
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
  std::optional<std::u16string> asked_;  // the item asked for last, until its result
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
  if (cut || surely_goes_on) {
    done->output().Fail(kCutItemReason);
  } else {
    done->output().Commit();
  }
}

Outcome ItemExtraction::Extract(IInArchive* archive, const std::vector<uint32_t>* indices,
                                ItemSink& sink, SplitItem* split, bool volume_goes_on) const {
  uint32_t count = 0;
  if (split != nullptr && archive->GetNumberOfItems(&count) != kOk) count = 0;
  const bool merges_volumes = format_ == ArchiveFormat::kRar || format_ == ArchiveFormat::kCab;
  // A solid 7z is decoded on the engine's threads while the files are made on another one.
  std::optional<ItemQueue> queue;
  if (format_ == ArchiveFormat::kSevenZip && split == nullptr) queue.emplace(sink);
  ItemQueue* working_queue = queue && queue->running() ? &*queue : nullptr;
  ComPtr<ExtractCallback> callback(
      new ExtractCallback(engine_, archive, sink, unnamed_, HasEightBitNames(format_), tar_item_,
                          merges_volumes, split, volume_goes_on, count, working_queue));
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
