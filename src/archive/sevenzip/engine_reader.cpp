#include "archive/sevenzip/engine_reader.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <numeric>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "archive/format_table.h"
#include "archive/item_names.h"
#include "archive/item_queue.h"
#include "archive/item_sink.h"
#include "archive/place_claims.h"
#include "archive/sevenzip/engine_formats.h"
#include "archive/sevenzip/engine_streams.h"
#include "archive/tar_header.h"
#include "archive/volume_names.h"
#include "archive/zip_directory.h"
#include "platform/error.h"
#include "platform/file_error.h"
#include "platform/path_parts.h"
#include "platform/text.h"

namespace dorvane::sevenzip {
namespace {

// How far a handler may look for its signature (for archives after a stub).
constexpr uint64_t kMaxCheckStart = 1 << 20;

// A zip is extracted on several threads when each gets at least this much to do, in bytes
// to decode (a few milliseconds: a thread and a handler cost far less); a stored item, only
// copied and checked, counts for an eighth of its size, and so does one packed to more than
// 1 - 1/kBarelyCompressedShare of it.
constexpr uint64_t kMinBytesPerThread = 256 << 10;
constexpr uint64_t kStoredItemShare = 8;
constexpr uint64_t kBarelyCompressedShare = 16;
constexpr unsigned kMaxExtractionThreads = 8;
// A file item of this size or more is written on a thread of its own while it is decoded.
constexpr uint64_t kWriteBehindSize = 2 << 20;
// A further handler over the whole archive holds its whole item list, about this much per
// item; such handlers beyond the first may take this much memory together, so that the peak
// stays near what one handler needs however many items there are. (A handler over a piece of
// the central directory holds that piece's items only: those hold one list between them.)
constexpr uint64_t kHandlerBytesPerItem = 384;
constexpr uint64_t kMaxExtraHandlerBytes = 64 << 20;
// A zip of more entries is read this many entries of its central directory at a time: the
// handlers of a window hold its items only (about kHandlerBytesPerItem each, twice over with
// the threads' handlers), so memory stays the same however large the zip, and a window is
// long enough for its threads to share its work evenly.
constexpr uint64_t kWindowEntries = 16384;
// The threads reading a windowed zip's lanes hold a piece of this many entries each: a window
// between them.
constexpr uint64_t kPieceEntries = kWindowEntries / kMaxExtractionThreads;
// The work of a windowed zip's entries is summed in blocks of this many, to cut its lanes.
constexpr uint64_t kCostBlock = 64;

constexpr const char* kCutItemReason = "its data goes on in a volume that is missing";

// The bytes of an ARJ volume's start that say whether a next volume follows.
constexpr size_t kArjHeadSize = 16;

/// The first bytes of a file, fewer when it is shorter; the file is left at its start.
std::string HeadOf(File& file, size_t count) {
  std::string head(count, '\0');
  const int64_t got = file.Seek(0, 0) ? file.Read(head.data(), head.size()) : -1;
  head.resize(got > 0 ? static_cast<size_t>(got) : 0);
  file.Seek(0, 0);
  return head;
}

constexpr uint32_t kPosixTypeMask = 0xF000;
constexpr uint32_t kPosixRegular = 0x8000;
constexpr uint32_t kPosixDirectory = 0x4000;
constexpr uint32_t kPosixSymbolicLink = 0xA000;

/// name (a cabinet names the next one itself, so a name may come from the archive's data).
class OpenCallback final : public EngineObject<OpenCallback, IArchiveOpenCallback>,
                           public IArchiveOpenVolumeCallback {
 public:
  OpenCallback(const EngineLibrary& engine, std::string directory, std::u16string first_name)
      : engine_(engine), directory_(std::move(directory)), first_name_(std::move(first_name)) {}
  static bool Offers(const Guid& iid) { return iid == IArchiveOpenCallback::kIid; }

  HRESULT DORVANE_COM QueryInterface(const Guid& iid, void** out) override {
    if (out != nullptr && iid == IArchiveOpenVolumeCallback::kIid) {
      *out = static_cast<IArchiveOpenVolumeCallback*>(this);
      AddRef();
      return kOk;
    }
    return EngineObject::QueryInterface(iid, out);
  }
  uint32_t DORVANE_COM AddRef() override { return EngineObject::AddRef(); }
  uint32_t DORVANE_COM Release() override { return EngineObject::Release(); }

  HRESULT DORVANE_COM SetTotal(const uint64_t*, const uint64_t*) override { return kOk; }
  HRESULT DORVANE_COM SetCompleted(const uint64_t*, const uint64_t*) override { return kOk; }

  HRESULT DORVANE_COM GetProperty(PROPID id, PropVariant* value) override {
    return Guarded([&] {
      if (value == nullptr) return kInvalidArgument;
      if (id == kpidName) {
        value->vt = kVtBstr;
        value->bstr = engine_.AllocString(first_name_);
      }
      return kOk;
    });
  }

  HRESULT DORVANE_COM GetStream(const wchar_t* name, IInStream** stream) override {
    return Guarded([&] {
      if (stream == nullptr || name == nullptr) return kInvalidArgument;
      *stream = nullptr;
      const std::optional<std::string> path = VolumePath(FromEngineText(name));
      if (!path) return kFalse;
      // Only a plain file: a name may come from the archive, and a pipe would block.
      File file = IsPlainFile(*path) ? File::OpenForReading(*path) : File();
      if (!file) {
        missing_volume_ = true;
        return kFalse;  // the engine's answer for a volume that is not there
      }
      if (std::find(volumes_.begin(), volumes_.end(), *path) == volumes_.end()) {
        const std::optional<FileIdentity> identity = file.Identity();
        if (!identity) return kFalse;
        volumes_.push_back(*path);
        identities_.push_back(*identity);
      }
      *stream = new InFileStream(std::move(file));
      return kOk;
    });
  }

  /// The other volumes the engine opened, in the order it asked for them.
  const std::vector<std::string>& volumes() const { return volumes_; }
  const std::vector<FileIdentity>& identities() const { return identities_; }
  bool missing_volume() const { return missing_volume_; }

 private:
  std::optional<std::string> VolumePath(const std::u16string& name) const {
    if (name.empty() || name == u"." || name == u".." || name == first_name_ ||
        name.find_first_of(u"/\\:") != std::u16string::npos) {
      return std::nullopt;
    }
    // A name the code page cannot hold exactly would name another file.
    const std::optional<std::string> converted = ToAnsiExact(name);
    if (!converted || converted->find_first_of("/\\:") != std::string::npos) return std::nullopt;
    return directory_ + *converted;
  }

  const EngineLibrary& engine_;
  std::string directory_;  // with its separator
  std::u16string first_name_;
  std::vector<std::string> volumes_;
  std::vector<FileIdentity> identities_;  // of volumes_
  bool missing_volume_ = false;
};

/// An open callback that finds the other volumes of a set beside set_path.
ComPtr<OpenCallback> NewOpenCallback(const EngineLibrary& engine, const std::string& set_path) {
  const size_t name_start = LastPartStart(std::string_view(set_path), IsSeparator<char>);
  return ComPtr<OpenCallback>(new OpenCallback(engine, set_path.substr(0, name_start),
                                               FromAnsi(set_path.substr(name_start))));
}

/// The engine's view of one item, read through its properties.
struct ItemFacts {
  std::u16string path;
  std::u16string stored_path;  // as the engine gives it, for messages
  bool has_path = false;
  bool name_lost = false;  // its 8-bit name is not valid in the OEM code page
  ItemKind kind = ItemKind::kFile;
  std::u16string link_target;
  bool encrypted = false;
};

/// What an item's failing operation result means, as the outcome error tells it.
std::string OperationResultText(int32_t result, bool encrypted) {
  // Without a password the engine reports an encrypted item as unsupported or damaged.
  if (encrypted && result >= 1 && result <= 3) return "wrong password";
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
      return "wrong password";
    default:
      return "error " + std::to_string(result);
  }
}

/// What the archive's error flags mean; empty for flags that lose no item (data after the
/// end, a start that was not confirmed).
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

/// Keeps the first bytes written to it, then stops the engine.
class CaptureStream final : public EngineObject<CaptureStream, ISequentialOutStream> {
 public:
  explicit CaptureStream(size_t limit) : limit_(limit) {}
  static bool Offers(const Guid& iid) { return iid == ISequentialOutStream::kIid; }
  HRESULT DORVANE_COM Write(const void* data, uint32_t size, uint32_t* processed) override {
    if (processed != nullptr) *processed = 0;
    const size_t count = std::min<size_t>(size, limit_ - bytes_.size());
    bytes_.append(static_cast<const char*>(data), count);
    if (processed != nullptr) *processed = static_cast<uint32_t>(count);
    return bytes_.size() < limit_ ? kOk : kAbort;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  size_t limit_;
  std::string bytes_;
};

/// Extracts the first bytes of one item into a CaptureStream.
class PeekCallback final : public EngineObject<PeekCallback, IArchiveExtractCallback> {
 public:
  explicit PeekCallback(size_t limit) : stream_(new CaptureStream(limit)) {}
  static bool Offers(const Guid& iid) {
    return iid == IProgress::kIid || iid == IArchiveExtractCallback::kIid;
  }
  HRESULT DORVANE_COM SetTotal(uint64_t) override { return kOk; }
  HRESULT DORVANE_COM SetCompleted(const uint64_t*) override { return kOk; }
  HRESULT DORVANE_COM GetStream(uint32_t, ISequentialOutStream** stream, int32_t mode) override {
    if (stream == nullptr) return kInvalidArgument;
    *stream = nullptr;
    if (mode != kAskExtract) return kOk;
    stream_->AddRef();
    *stream = stream_.get();
    return kOk;
  }
  HRESULT DORVANE_COM PrepareOperation(int32_t) override { return kOk; }
  HRESULT DORVANE_COM SetOperationResult(int32_t) override { return kOk; }
  const std::string& bytes() const { return stream_->bytes(); }

 private:
  ComPtr<CaptureStream> stream_;
};

/// Reads what extraction needs to know of an item from the engine's properties.
class ItemProperties {
 public:
  ItemProperties(const EngineLibrary& engine, IInArchive* archive, bool eight_bit_names)
      : engine_(engine), archive_(archive), eight_bit_names_(eight_bit_names) {}

  ItemFacts FactsOf(uint32_t index) {
    ItemFacts facts;
    {
      ScopedVariant path(engine_);
      if (archive_->GetProperty(index, kpidPath, path.get()) == kOk && path->vt == kVtBstr &&
          path->bstr != nullptr) {
        facts.path = FromEngineText(path->bstr);
        facts.stored_path = facts.path;
        facts.has_path = true;
        if (eight_bit_names_) {
          std::optional<std::u16string> recovered = RecoverEightBitName(facts.path);
          facts.name_lost = !recovered;
          facts.path = std::move(recovered).value_or(std::u16string());
        }
      }
    }
    facts.kind = KindOf(index);
    if (facts.kind == ItemKind::kSymbolicLink) {
      facts.link_target = TextProperty(index, kpidSymLink);
    } else if (facts.kind == ItemKind::kHardLink) {
      facts.link_target = HardLinkTarget(index).value_or(std::u16string());
    }
    facts.encrypted = BoolProperty(index, kpidEncrypted);
    return facts;
  }

  std::optional<std::u16string> HardLinkTarget(uint32_t index) {
    ScopedVariant target(engine_);
    if (archive_->GetProperty(index, kpidHardLink, target.get()) != kOk || target->vt != kVtBstr ||
        target->bstr == nullptr) {
      return std::nullopt;
    }
    const std::u16string text = FromEngineText(target->bstr);
    return eight_bit_names_ ? RecoverEightBitName(text) : text;
  }

  bool BoolProperty(uint32_t index, PROPID id) {
    ScopedVariant value(engine_);
    return archive_->GetProperty(index, id, value.get()) == kOk && value->vt == kVtBool &&
           value->boolean != 0;
  }

  std::optional<uint32_t> UInt32Property(uint32_t index, PROPID id) {
    ScopedVariant value(engine_);
    if (archive_->GetProperty(index, id, value.get()) != kOk || value->vt != kVtUi4) {
      return std::nullopt;
    }
    return value->ui4;
  }

  std::u16string TextProperty(uint32_t index, PROPID id) {
    ScopedVariant value(engine_);
    if (archive_->GetProperty(index, id, value.get()) != kOk || value->vt != kVtBstr) return {};
    return FromEngineText(value->bstr);
  }

  bool TextPropertySet(uint32_t index, PROPID id) { return !TextProperty(index, id).empty(); }

  ItemKind KindOf(uint32_t index) {
    if (BoolProperty(index, kpidIsDir)) return ItemKind::kDirectory;
    if (BoolProperty(index, kpidIsAnti)) return ItemKind::kOther;
    if (TextPropertySet(index, kpidSymLink)) return ItemKind::kSymbolicLink;
    if (TextPropertySet(index, kpidHardLink)) return ItemKind::kHardLink;
    std::optional<uint32_t> mode = UInt32Property(index, kpidPosixAttrib);
    if (!mode) {
      const std::optional<uint32_t> attributes = UInt32Property(index, kpidAttrib);
      if (attributes && (*attributes & 0x8000) != 0) mode = *attributes >> 16;
      if (attributes && (*attributes & 0x10) != 0) return ItemKind::kDirectory;
    }
    if (!mode || (*mode & kPosixTypeMask) == 0) return ItemKind::kFile;
    switch (*mode & kPosixTypeMask) {
      case kPosixRegular:
        return ItemKind::kFile;
      case kPosixDirectory:
        return ItemKind::kDirectory;
      case kPosixSymbolicLink:
        return ItemKind::kSymbolicLink;
      default:
        return ItemKind::kOther;  // a device, pipe or socket
    }
  }

  std::optional<uint64_t> UInt64Property(uint32_t index, PROPID id) {
    ScopedVariant value(engine_);
    if (archive_->GetProperty(index, id, value.get()) != kOk) return std::nullopt;
    if (value->vt == kVtUi8) return value->ui8;
    if (value->vt == kVtUi4) return value->ui4;
    return std::nullopt;
  }

 private:
  const EngineLibrary& engine_;
  IInArchive* archive_;
  bool eight_bit_names_;
};

}  // namespace

/// An ARJ item whose data goes on in the next volume: its output stays open until the part
/// there is in.
struct SplitItem {
  ComPtr<ItemOutStream> output;
  std::u16string path;
  uint64_t next_position = 0;   // where its next part starts: the bytes written so far
  bool surely_goes_on = false;  // only its first part is in: it cannot end here

  /// Ends the item: placed when it may end with the part written, else failed as cut.
  void Settle(bool cut) {
    if (!output) return;
    ComPtr<ItemOutStream> done = std::move(output);
    if (cut || surely_goes_on) {
      done->output().Fail(kCutItemReason);
    } else {
      done->output().Commit();
    }
  }
};

namespace {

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
        RecordItem(path, "wrong password");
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

/// The threads a zip's items may be extracted on, at most thread_share when it is not 0.
unsigned ExtractionThreads(unsigned thread_share) {
  unsigned threads = std::min(std::thread::hardware_concurrency(), kMaxExtractionThreads);
  if (thread_share > 0) threads = std::min(threads, thread_share);
  return threads;
}

/// Where a file item lands and its size; directories and items skipped for their path have
/// no place (an empty key).
struct ItemPlace {
  NativeString key;
  uint64_t cost = 0;  // the work of extracting it, in bytes decoded
};

/// The place of every item from first on, by index (those before first have none); nothing
/// when a link, an item without a path or a name that cannot be converted makes the places
/// depend on the order of extraction.
std::optional<std::vector<ItemPlace>> PlacesOfItems(ItemProperties& properties, uint32_t first,
                                                    uint32_t count) {
  std::vector<ItemPlace> places(count);
  try {
    for (uint32_t i = first; i < count; ++i) {
      const ItemFacts facts = properties.FactsOf(i);
      if (facts.kind == ItemKind::kDirectory || facts.kind == ItemKind::kOther) continue;
      if (facts.kind != ItemKind::kFile || !facts.has_path) return std::nullopt;
      if (facts.name_lost || facts.encrypted) continue;  // skipped, wherever it is done
      const std::optional<ItemParts> parts = SafeItemPath(facts.path);
      if (!parts) continue;  // skipped, wherever it is done
      if (parts->empty()) return std::nullopt;
      const uint64_t size = properties.UInt64Property(i, kpidSize).value_or(0);
      const uint64_t packed = properties.UInt64Property(i, kpidPackSize).value_or(0);
      // Data that barely compresses (an archive inside) is mostly stored blocks: decoding it
      // is little more than copying.
      const bool stored = packed >= size - size / kBarelyCompressedShare;
      places[i] = {ItemPlaceKey(*parts), stored ? size / kStoredItemShare : size};
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return places;
}

/// True when no two places are one, and none is a file where another needs a directory.
bool PlacesApart(const std::vector<ItemPlace>& places) {
  PlaceHashes hashes;
  for (const ItemPlace& place : places) {
    if (!place.key.empty()) hashes.Add(place.key);
  }
  return hashes.Apart();
}

/// The items from first on of an archive whose items are independent streams (zip), cut into
/// runs of consecutive indices of about the same size for threads of their own; nothing when
/// they must go one at a time on one thread: too few or too small to gain, a link or an item
/// without a path among them, two items with one place (the later must win), or a file where
/// another item needs a directory. At most thread_share runs, when it is not 0.
std::vector<std::vector<uint32_t>> SplitIndependentItems(ItemProperties& properties, uint32_t first,
                                                         uint32_t count, unsigned thread_share,
                                                         bool handlers_share_items) {
  const unsigned threads = ExtractionThreads(thread_share);
  if (threads < 2 || first >= count || count - first < 2) return {};
  const std::optional<std::vector<ItemPlace>> places = PlacesOfItems(properties, first, count);
  if (!places || !PlacesApart(*places)) return {};
  uint64_t total = 0;
  for (const ItemPlace& place : *places) total += place.cost;
  const uint64_t by_memory =
      handlers_share_items ? threads
                           : 1 + kMaxExtraHandlerBytes / (uint64_t{count} * kHandlerBytesPerItem);
  const uint64_t parts =
      std::min<uint64_t>({threads, count - first, total / kMinBytesPerThread, by_memory});
  if (parts < 2) return {};
  // An item of more than a run's share gets a run of its own, and the others share the
  // threads left: one large item must not squeeze the small ones onto one thread.
  uint64_t share = total / parts;
  for (;;) {
    uint64_t large_total = 0;
    uint64_t large_count = 0;
    for (const ItemPlace& place : *places) {
      if (place.cost >= share) {
        large_total += place.cost;
        ++large_count;
      }
    }
    const uint64_t rest_share =
        large_count >= parts ? share : (total - large_total) / (parts - large_count);
    if (rest_share >= share || rest_share == 0) break;
    share = rest_share;
  }
  std::vector<std::vector<uint32_t>> split(1);
  uint64_t taken = 0;  // by the run being filled
  for (uint32_t i = first; i < count; ++i) {
    // A new run starts where the item would end up more beyond the run's share than short
    // of it, and after a large item.
    const uint64_t cost = (*places)[i].cost;
    if (split.size() < parts && !split.back().empty() && taken + cost / 2 >= share) {
      split.emplace_back();
      taken = 0;
    }
    split.back().push_back(i);
    taken += cost;
  }
  return split.size() < 2 ? std::vector<std::vector<uint32_t>>() : split;
}

}  // namespace

EngineReader::EngineReader(ArchiveFormat format)
    : engine_(EngineLibrary::Load()), format_(format), format_ids_(EngineClassIds(format)) {}

EngineReader::~EngineReader() {
  if (archive_) archive_->Close();
  archive_.Reset();
  stream_.Reset();
}

void EngineReader::Open(File file, const std::string& path, const std::string& set_path) {
  path_ = path;
  set_path_ = set_path;
  file_ = std::make_shared<File>(std::move(file));
  if (format_ == ArchiveFormat::kArj) FindArjVolumes();
  stream_ = ComPtr<IInStream>(new InFileStream(file_));
  if (format_ == ArchiveFormat::kZip && OpenWindowed()) return;
  for (size_t i = 0; i < format_ids_.size(); ++i) {
    if (OpenAs(format_ids_[i], i == 0)) return;
  }
  arj_set_ = false;
}

void EngineReader::FindArjVolumes() {
  arj_set_ = ArjAnnouncesNextVolume(HeadOf(*file_, kArjHeadSize));
  if (!arj_set_) return;
  size_t name_start = set_path_.size();
  while (name_start > 0 && !IsPathSeparator(set_path_[name_start - 1])) --name_start;
  const std::string directory = set_path_.substr(0, name_start);
  for (std::string next = NextArjVolumeName(set_path_.substr(name_start));
       !next.empty() && IsPlainFile(directory + next); next = NextArjVolumeName(next)) {
    arj_volume_paths_.push_back(directory + next);
  }
}

bool EngineReader::OpenAs(const Guid& format_id, bool first) {
  ComPtr<IInArchive> archive;
  try {
    archive = ComPtr<IInArchive>(
        static_cast<IInArchive*>(engine_->CreateObject(format_id, IInArchive::kIid)));
  } catch (const Error&) {
    if (first) throw;  // the engine refuses the format asked for
    return false;
  }
  if (stream_->Seek(0, 0, nullptr) != kOk) return false;
  ComPtr<OpenCallback> callback = NewOpenCallback(*engine_, set_path_);
  if (archive->Open(stream_.get(), &kMaxCheckStart, callback.get()) != kOk) {
    archive->Close();
    return false;
  }
  archive_ = std::move(archive);
  opened_class_id_ = format_id;
  volume_facts_.other_volumes = callback->volumes();
  volume_facts_.other_volume_identities = callback->identities();
  volume_facts_.missing_volume = callback->missing_volume();
  ScopedVariant index(*engine_);
  // A split zip is read from its last volume, the .zip that holds the directory.
  volume_facts_.later_volume =
      FormatOfClassId(format_id) != ArchiveFormat::kZip &&
      archive_->GetArchiveProperty(kpidVolumeIndex, index.get()) == kOk &&
      ((index->vt == kVtUi4 && index->ui4 > 0) || (index->vt == kVtUi8 && index->ui8 > 0));
  return true;
}

bool EngineReader::OpenWindowed() {
  const std::optional<ZipCentralDirectory> directory = FindZipCentralDirectory(*file_);
  if (!directory || directory->entries <= kWindowEntries) return false;
  // The second entry, then each window's first, then the directory's end.
  std::vector<uint64_t> wanted{1};
  for (uint64_t begin = kWindowEntries; begin < directory->entries; begin += kWindowEntries) {
    wanted.push_back(begin);
  }
  wanted.push_back(directory->entries);
  const std::optional<std::vector<uint64_t>> offsets = ZipEntryOffsets(*file_, *directory, wanted);
  if (!offsets) return false;
  zip_directory_ = directory;
  opened_class_id_ = format_ids_[0];
  ComPtr<IInArchive> first =
      OpenDirectoryPiece({{directory->offset, (*offsets)[1]}}, kWindowEntries);
  if (!first) {
    zip_directory_.reset();
    opened_class_id_ = Guid();
    return false;
  }
  archive_ = std::move(first);
  second_entry_offset_ = offsets->front();
  window_offsets_.assign(offsets->begin() + 1, offsets->end());
  window_offsets_.insert(window_offsets_.begin(), directory->offset);
  first_item_path_ = ItemProperties(*engine_, archive_.get(), false).TextProperty(0, kpidPath);
  return true;
}

ComPtr<IInArchive> EngineReader::OpenDirectoryPiece(
    const std::vector<SplicedInStream::Range>& ranges, uint64_t entries) const {
  uint64_t size = 0;
  for (const SplicedInStream::Range& range : ranges) size += range.end - range.start;
  ComPtr<IInStream> stream(
      new SplicedInStream(file_, zip_directory_->offset, ranges,
                          ZipDirectoryEnd(zip_directory_->offset, size, entries)));
  ComPtr<IInArchive> archive(
      static_cast<IInArchive*>(engine_->CreateObject(opened_class_id_, IInArchive::kIid)));
  ComPtr<OpenCallback> callback = NewOpenCallback(*engine_, set_path_);
  if (archive->Open(stream.get(), &kMaxCheckStart, callback.get()) != kOk) {
    archive->Close();
    return ComPtr<IInArchive>();
  }
  // The engine might find more items than the entries (or fewer), or fault the piece.
  uint32_t count = 0;
  ScopedVariant flags(*engine_);
  if (archive->GetNumberOfItems(&count) != kOk || count != entries ||
      archive->GetArchiveProperty(kpidErrorFlags, flags.get()) != kOk ||
      (flags->vt == kVtUi4 && flags->ui4 != 0)) {
    archive->Close();
    return ComPtr<IInArchive>();
  }
  return archive;
}

bool EngineReader::SingleItemIsTar() {
  uint32_t count = 0;
  if (!IsSingleStream(format_) || archive_->GetNumberOfItems(&count) != kOk || count != 1) {
    return false;
  }
  ComPtr<PeekCallback> peek(new PeekCallback(kTarBlockSize));
  const uint32_t first = 0;
  archive_->Extract(&first, 1, 0, peek.get());  // stopped once the block is in
  return IsTarHeader(peek->bytes());
}

EngineReader::Outcome EngineReader::ExtractItems(IInArchive* archive,
                                                 const std::vector<uint32_t>* indices,
                                                 ItemSink& sink, SplitItem* split,
                                                 bool volume_goes_on) const {
  uint32_t count = 0;
  if (split != nullptr && archive->GetNumberOfItems(&count) != kOk) count = 0;
  const bool merges_volumes = format_ == ArchiveFormat::kRar || format_ == ArchiveFormat::kCab;
  // A solid 7z is decoded on the engine's threads while the files are made on another one.
  std::optional<ItemQueue> queue;
  if (format_ == ArchiveFormat::kSevenZip && split == nullptr) queue.emplace(sink);
  ItemQueue* working_queue = queue && queue->running() ? &*queue : nullptr;
  ComPtr<ExtractCallback> callback(
      new ExtractCallback(*engine_, archive, sink, unnamed_, HasEightBitNames(format_), tar_item_,
                          merges_volumes, split, volume_goes_on, count, working_queue));
  Outcome outcome;
  outcome.result = indices != nullptr
                       ? archive->Extract(indices->data(), static_cast<uint32_t>(indices->size()),
                                          0, callback.get())
                       : archive->Extract(nullptr, 0xFFFFFFFF, 0, callback.get());
  callback->RaiseDeferredError();
  ScopedVariant error_flags(*engine_);
  if (archive->GetArchiveProperty(kpidErrorFlags, error_flags.get()) == kOk &&
      error_flags->vt == kVtUi4) {
    outcome.error_flags = error_flags->ui4;
  }
  return outcome;
}

bool EngineReader::ExtractTo(ItemSink& sink) {
  if (!archive_) return false;
  // A set read from one of its later volumes would give its items cut: it is read from its
  // first volume or not at all.
  if (volume_facts_.later_volume) {
    sink.RecordArchiveFault(kLaterVolumeFault);
    return true;
  }
  unnamed_ = IsSingleStream(format_) ? FromAnsi(SingleStreamItemName(path_)) : u"";
  tar_item_ = SingleItemIsTar();
  // The engine's zip handler gives no hard links: no file need be remembered as a target.
  if (format_ == ArchiveFormat::kZip) sink.ExpectNoHardLinks();
  if (!window_offsets_.empty()) {
    const std::vector<std::vector<DirectoryPiece>> lanes = PlanLanes();
    if (lanes.empty()) {
      ExtractWindows(sink);
    } else {
      RecordOutcome(ExtractLanes(lanes, sink), sink);
    }
    return true;
  }
  std::vector<std::vector<uint32_t>> parts;
  std::optional<DirectoryWindow> whole;  // the zip's directory, where pieces of it may be read
  if (format_ == ArchiveFormat::kZip && opened_class_id_ == format_ids_[0]) {
    ItemProperties properties(*engine_, archive_.get(), HasEightBitNames(format_));
    zip_directory_ = FindZipCentralDirectory(*file_);
    // Items the engine found beyond the directory would be in no piece of it.
    if (zip_directory_ && zip_directory_->entries != ItemCount()) zip_directory_.reset();
    if (zip_directory_) {
      whole = DirectoryWindow{0, zip_directory_->entries, zip_directory_->offset, archive_.get()};
    }
    parts = SplitIndependentItems(properties, 0, ItemCount(), thread_share_, whole.has_value());
  }
  if (arj_set_) {
    ExtractArjSet(sink);
    return true;
  }
  const Outcome outcome =
      parts.empty() ? ExtractItems(archive_.get(), nullptr, sink)
                    : ExtractInParts(archive_.get(), parts, sink, whole ? &*whole : nullptr);
  RecordOutcome(outcome, sink);
  if (volume_facts_.missing_volume) sink.RecordArchiveFault(kMissingVolumeFault);
  return true;
}

EngineReader::DirectoryPiece EngineReader::WindowPiece(size_t i) const {
  return {i * kWindowEntries, std::min(zip_directory_->entries, (i + 1) * kWindowEntries),
          window_offsets_[i], window_offsets_[i + 1]};
}

ComPtr<IInArchive> EngineReader::OpenPiece(const DirectoryPiece& piece) const {
  if (piece.begin == 0) {
    return OpenDirectoryPiece({{piece.begin_offset, piece.end_offset}}, piece.end);
  }
  ComPtr<IInArchive> handler = OpenDirectoryPiece(
      {{zip_directory_->offset, second_entry_offset_}, {piece.begin_offset, piece.end_offset}},
      piece.end - piece.begin + 1);
  // Its first item is the first entry's, as the first window gives it.
  if (handler && ItemProperties(*engine_, handler.get(), false).TextProperty(0, kpidPath) !=
                     first_item_path_) {
    handler->Close();
    handler.Reset();
  }
  return handler;
}

std::vector<std::vector<EngineReader::DirectoryPiece>> EngineReader::PlanLanes() const {
  const unsigned threads = ExtractionThreads(thread_share_);
  if (threads < 2) return {};
  const uint64_t entries = zip_directory_->entries;
  // The places and the work of every item, a window at a time: the places as hashes only, the
  // work summed by blocks of entries.
  PlaceHashes places;
  std::vector<uint64_t> block_costs((entries + kCostBlock - 1) / kCostBlock);
  uint64_t total = 0;
  for (size_t i = 0; i + 1 < window_offsets_.size(); ++i) {
    const DirectoryPiece piece = WindowPiece(i);
    ComPtr<IInArchive> own;  // of a window after the first
    if (i > 0 && !(own = OpenPiece(piece))) return {};
    IInArchive* handler = i == 0 ? archive_.get() : own.get();
    const uint32_t first = i == 0 ? 0 : 1;
    const auto count = static_cast<uint32_t>(piece.end - piece.begin + first);
    ItemProperties properties(*engine_, handler, HasEightBitNames(format_));
    const std::optional<std::vector<ItemPlace>> window_places =
        PlacesOfItems(properties, first, count);
    if (own) own->Close();
    if (!window_places) return {};
    for (uint32_t j = first; j < count; ++j) {
      const ItemPlace& place = (*window_places)[j];
      block_costs[(piece.begin + j - first) / kCostBlock] += place.cost;
      total += place.cost;
      if (!place.key.empty()) places.Add(place.key);
    }
  }
  if (!places.Apart()) return {};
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
  std::vector<uint64_t> bounds{0};
  for (const uint64_t lane_end : lane_ends) {
    while (bounds.back() < lane_end) {
      bounds.push_back(std::min(lane_end, bounds.back() + kPieceEntries));
    }
  }
  const std::optional<std::vector<uint64_t>> offsets =
      ZipEntryOffsets(*file_, *zip_directory_, bounds);
  if (!offsets) return {};
  std::vector<std::vector<DirectoryPiece>> lanes(1);
  auto lane_end = lane_ends.begin();
  for (size_t i = 0; i + 1 < bounds.size(); ++i) {
    if (bounds[i] == *lane_end) {
      lanes.emplace_back();
      ++lane_end;
    }
    lanes.back().push_back({bounds[i], bounds[i + 1], (*offsets)[i], (*offsets)[i + 1]});
  }
  return lanes;
}

EngineReader::Outcome EngineReader::ExtractLanes(
    const std::vector<std::vector<DirectoryPiece>>& lanes, ItemSink& sink) {
  struct Lane {
    const std::vector<DirectoryPiece>* pieces = nullptr;
    std::unique_ptr<ItemSink> sink;  // of a lane after the first
    Outcome outcome;
    std::vector<const DirectoryPiece*> left;  // from the first whose own handler did not open
    bool started = false;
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
    lane.started = true;
    ItemSink& lane_sink = i == 0 ? sink : *lane.sink;
    try {
      const std::vector<DirectoryPiece>& pieces = *lane.pieces;
      for (size_t p = 0; p < pieces.size(); ++p) {
        if (first_failed.load() < i) break;
        ComPtr<IInArchive> handler = OpenPiece(pieces[p]);
        if (!handler) {
          // The rest of the lane goes through a handler of the whole zip, in item order, so
          // that its failures are recorded in that order too.
          for (; p < pieces.size(); ++p) lane.left.push_back(&pieces[p]);
          break;
        }
        std::vector<uint32_t> indices(pieces[p].end - pieces[p].begin);
        std::iota(indices.begin(), indices.end(), pieces[p].begin == 0 ? 0 : 1);
        lane.outcome.Add(ExtractItems(handler.get(), &indices, lane_sink));
        handler->Close();
      }
    } catch (...) {
      lane.error = std::current_exception();
      for (size_t failed = first_failed.load();
           i < failed && !first_failed.compare_exchange_weak(failed, i);) {
      }
    }
  };
  std::vector<std::thread> threads;
  for (size_t i = 1; i < work.size(); ++i) {
    try {
      threads.emplace_back(run, i);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the calling thread does the rest
    }
  }
  run(0);
  for (std::thread& thread : threads) thread.join();

  Outcome outcome;
  bool failure_met = false;
  for (size_t i = 0; i < work.size(); ++i) {
    Lane& lane = work[i];
    if (!failure_met && !lane.started) run(i);
    if (!failure_met && !lane.error && !lane.left.empty()) {
      try {
        lane.outcome.Add(ExtractPiecesWhole(lane.left, i == 0 ? sink : *lane.sink));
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

EngineReader::Outcome EngineReader::ExtractPiecesWhole(
    const std::vector<const DirectoryPiece*>& pieces, ItemSink& sink) {
  Outcome outcome;
  ComPtr<IInArchive> whole = OpenAnother();
  uint32_t count = 0;
  if (!whole || whole->GetNumberOfItems(&count) != kOk || count != zip_directory_->entries) {
    if (whole) whole->Close();
    outcome.result = kFail;  // the items left are not read
    return outcome;
  }
  std::vector<uint32_t> indices;
  for (const DirectoryPiece* piece : pieces) {
    for (uint64_t entry = piece->begin; entry < piece->end; ++entry) {
      indices.push_back(static_cast<uint32_t>(entry));
    }
  }
  outcome = ExtractItems(whole.get(), &indices, sink);
  whole->Close();
  return outcome;
}

void EngineReader::ExtractWindows(ItemSink& sink) {
  Outcome outcome;
  // In order, each window's handlers closed before the next opens: a later item at the place
  // of an earlier one wins as it does one item at a time.
  for (size_t i = 0; i + 1 < window_offsets_.size(); ++i) {
    const DirectoryPiece piece = WindowPiece(i);
    DirectoryWindow window{piece.begin, piece.end, piece.begin_offset, archive_.get()};
    ComPtr<IInArchive> handler;  // of a window after the first
    if (i > 0) {
      handler = OpenPiece(piece);
      if (!handler) {
        outcome.Add(ExtractRestWhole(window.begin, sink));
        break;
      }
      window.handler = handler.get();
    }
    outcome.Add(ExtractWindow(window, sink));
    if (handler) handler->Close();
  }
  RecordOutcome(outcome, sink);
}

EngineReader::Outcome EngineReader::ExtractWindow(const DirectoryWindow& window, ItemSink& sink) {
  // A later window's handler leads with the first entry, whose item the first window gives.
  const uint32_t first = window.begin == 0 ? 0 : 1;
  const auto count = static_cast<uint32_t>(window.end - window.begin + first);
  ItemProperties properties(*engine_, window.handler, HasEightBitNames(format_));
  const std::vector<std::vector<uint32_t>> parts =
      SplitIndependentItems(properties, first, count, thread_share_, true);
  if (!parts.empty()) return ExtractInParts(window.handler, parts, sink, &window);
  std::vector<uint32_t> indices(count - first);
  std::iota(indices.begin(), indices.end(), first);
  return ExtractItems(window.handler, &indices, sink);
}

EngineReader::Outcome EngineReader::ExtractRestWhole(uint64_t begin, ItemSink& sink) {
  Outcome outcome;
  ComPtr<IInArchive> whole = OpenAnother();
  uint32_t count = 0;
  if (!whole || whole->GetNumberOfItems(&count) != kOk || count != zip_directory_->entries) {
    if (whole) whole->Close();
    outcome.result = kFail;  // the items left are not read
    return outcome;
  }
  std::vector<uint32_t> indices(count - begin);
  std::iota(indices.begin(), indices.end(), static_cast<uint32_t>(begin));
  outcome = ExtractItems(whole.get(), &indices, sink);
  whole->Close();
  return outcome;
}

void EngineReader::RecordOutcome(const Outcome& outcome, ItemSink& sink) {
  if (const std::string fault = ArchiveFaultText(outcome.error_flags); !fault.empty()) {
    sink.RecordArchiveFault(fault);
  } else if (outcome.result != kOk) {
    sink.RecordArchiveFault("the archive could not be read to its end (" +
                            EngineResultText(outcome.result) + ")");
  }
}

void EngineReader::ExtractArjSet(ItemSink& sink) {
  SplitItem split;
  bool goes_on = true;  // the first volume says a next one follows
  RecordOutcome(ExtractItems(archive_.get(), nullptr, sink, &split, goes_on), sink);
  for (const std::string& path : arj_volume_paths_) {
    // Only a plain file: a pipe would block, and the name may have changed since the open.
    File file = IsPlainFile(path) ? File::OpenForReading(path) : File();
    const std::optional<FileIdentity> identity = file ? file.Identity() : std::nullopt;
    if (!identity) break;
    volume_facts_.other_volumes.push_back(path);
    volume_facts_.other_volume_identities.push_back(*identity);
    goes_on = ArjAnnouncesNextVolume(HeadOf(file, kArjHeadSize));
    const auto shared = std::make_shared<File>(std::move(file));
    ComPtr<IInStream> stream(new InFileStream(shared));
    ComPtr<IInArchive> volume(
        static_cast<IInArchive*>(engine_->CreateObject(opened_class_id_, IInArchive::kIid)));
    ComPtr<OpenCallback> callback = NewOpenCallback(*engine_, path);
    if (stream->Seek(0, 0, nullptr) != kOk ||
        volume->Open(stream.get(), &kMaxCheckStart, callback.get()) != kOk) {
      volume->Close();
      sink.RecordArchiveFault("a volume of the set is no archive: " + path);
      split.Settle(true);
      return;
    }
    RecordOutcome(ExtractItems(volume.get(), nullptr, sink, &split, goes_on), sink);
    volume->Close();
    if (!goes_on) break;
  }
  if (goes_on) {
    volume_facts_.missing_volume = true;
    sink.RecordArchiveFault(kMissingVolumeFault);
  }
  split.Settle(goes_on);
}

std::vector<std::string> EngineReader::SetVolumePaths() const {
  return arj_set_ ? arj_volume_paths_ : volume_facts_.other_volumes;
}

std::optional<std::vector<NativeString>> EngineReader::ItemPlaces() {
  // An ARJ set's later volumes hold items too.
  // A zip read a window at a time is large enough to keep the threads busy by itself.
  if (!archive_ || IsSingleStream(format_) || volume_facts_.later_volume || arj_set_ ||
      !window_offsets_.empty()) {
    return std::nullopt;
  }
  ItemProperties properties(*engine_, archive_.get(), HasEightBitNames(format_));
  std::optional<std::vector<ItemPlace>> places = PlacesOfItems(properties, 0, ItemCount());
  if (!places) return std::nullopt;
  std::vector<NativeString> keys;
  for (ItemPlace& place : *places) {
    if (!place.key.empty()) keys.push_back(std::move(place.key));
  }
  return keys;
}

std::optional<std::u16string> EngineReader::CompressedTarName() {
  if (!archive_ || !IsSingleStream(format_) || volume_facts_.later_volume ||
      opened_class_id_ != format_ids_[0]) {
    return std::nullopt;
  }
  try {
    if (!SingleItemIsTar()) return std::nullopt;
    // The name ExtractTo gives the item.
    ItemProperties properties(*engine_, archive_.get(), HasEightBitNames(format_));
    const ItemFacts facts = properties.FactsOf(0);
    if (facts.kind != ItemKind::kFile || facts.encrypted || facts.name_lost) return std::nullopt;
    const std::u16string path = facts.has_path ? facts.path : FromAnsi(SingleStreamItemName(path_));
    if (path.empty()) return std::nullopt;
    return WithTarExtension(path);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

uint32_t EngineReader::ItemCount() const {
  uint32_t count = 0;
  return archive_->GetNumberOfItems(&count) == kOk ? count : 0;
}

EngineReader::Outcome EngineReader::ExtractInParts(
    IInArchive* lead, const std::vector<std::vector<uint32_t>>& indices, ItemSink& sink,
    const DirectoryWindow* window) {
  struct Part {
    const std::vector<uint32_t>* indices = nullptr;
    std::unique_ptr<ItemSink> sink;
    ComPtr<IInArchive> archive;  // the part's own handler: one handler serves one thread
    // The handler holds the part's items alone, in their order, after the archive's first.
    bool sliced = false;
    std::vector<uint32_t> slice_indices;
    Outcome outcome;
    bool done = false;
    std::exception_ptr error;
  };
  std::vector<Part> parts(indices.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    parts[i].indices = &indices[i];
    if (i > 0) parts[i].sink = sink.Sibling();
  }
  // Opened here, before any thread reads: they are checked against this thread's handler.
  if (window != nullptr) {
    std::vector<ComPtr<IInArchive>> slices = OpenSlices(*window, indices);
    for (size_t i = 1; i < parts.size(); ++i) {
      parts[i].archive = std::move(slices[i]);
      parts[i].sliced = true;  // without a handler, it is left for this thread's
      for (uint32_t j = 1; j <= indices[i].size(); ++j) parts[i].slice_indices.push_back(j);
    }
  }
  const auto run = [this](Part& part) {
    try {
      if (!part.sliced) part.archive = OpenAnother();
      if (!part.archive) return;  // left for the calling thread's handler
      part.outcome = ExtractItems(part.archive.get(),
                                  part.sliced ? &part.slice_indices : part.indices, *part.sink);
      part.done = true;
    } catch (...) {
      part.error = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  for (size_t i = 1; i < parts.size(); ++i) {
    try {
      threads.emplace_back(run, std::ref(parts[i]));
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the calling thread does the rest
    }
  }
  try {
    parts[0].outcome = ExtractItems(lead, parts[0].indices, sink);
    parts[0].done = true;
  } catch (...) {
    parts[0].error = std::current_exception();
  }
  for (std::thread& thread : threads) thread.join();

  Outcome outcome = parts[0].outcome;
  for (size_t i = 1; i < parts.size(); ++i) {
    Part& part = parts[i];
    if (!part.done && !part.error && !parts[0].error) {
      try {
        part.outcome = ExtractItems(lead, part.indices, *part.sink);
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

std::vector<ComPtr<IInArchive>> EngineReader::OpenSlices(
    const DirectoryWindow& window, const std::vector<std::vector<uint32_t>>& indices) const {
  std::vector<ComPtr<IInArchive>> slices(indices.size());
  // Where the second entry begins (in the first window: the first entry leads every piece),
  // each run's first entry after the first run, and the window's end.
  std::vector<uint64_t> wanted;
  if (window.begin == 0) wanted.push_back(1);
  for (size_t i = 1; i < indices.size(); ++i) wanted.push_back(window.EntryOf(indices[i].front()));
  wanted.push_back(window.end);
  const std::optional<std::vector<uint64_t>> offsets = ZipEntryOffsets(
      *file_, *zip_directory_, wanted, ZipEntryPlace{window.begin, window.begin_offset});
  if (!offsets) return slices;
  const uint64_t lead_end = window.begin == 0 ? offsets->front() : second_entry_offset_;
  const uint64_t* run_offsets = offsets->data() + (window.begin == 0 ? 1 : 0);
  for (size_t i = 1; i < indices.size(); ++i) {
    const std::vector<uint32_t>& run = indices[i];
    // Runs are consecutive indices, as a piece of the directory is consecutive entries.
    const uint64_t next =
        i + 1 < indices.size() ? window.EntryOf(indices[i + 1].front()) : window.end;
    if (run.back() - run.front() + 1 != run.size() || window.EntryOf(run.back()) + 1 != next) {
      continue;
    }
    // The piece is led by the first entry, whose item the engine takes for the archive's start
    // (without it, the data before the piece's first item would be a stub to it).
    ComPtr<IInArchive> slice = OpenDirectoryPiece(
        {{zip_directory_->offset, lead_end}, {run_offsets[i - 1], run_offsets[i]}}, run.size() + 1);
    if (!slice) continue;
    if (SliceHoldsRun(window.handler, slice.get(), run)) {
      slices[i] = std::move(slice);
    } else {
      slice->Close();
    }
  }
  return slices;
}

bool EngineReader::SliceHoldsRun(IInArchive* lead, IInArchive* slice,
                                 const std::vector<uint32_t>& run) const {
  // The engine might order a piece's items otherwise than the whole archive's.
  ItemProperties ours(*engine_, lead, false);
  ItemProperties theirs(*engine_, slice, false);
  if (ours.TextProperty(0, kpidPath) != theirs.TextProperty(0, kpidPath)) return false;
  for (uint32_t i = 0; i < run.size(); ++i) {
    if (ours.TextProperty(run[i], kpidPath) != theirs.TextProperty(i + 1, kpidPath)) return false;
  }
  return true;
}

ComPtr<IInArchive> EngineReader::OpenAnother() const {
  ComPtr<IInArchive> archive(
      static_cast<IInArchive*>(engine_->CreateObject(opened_class_id_, IInArchive::kIid)));
  ComPtr<IInStream> stream(new InFileStream(file_));
  ComPtr<OpenCallback> callback = NewOpenCallback(*engine_, set_path_);
  if (archive->Open(stream.get(), &kMaxCheckStart, callback.get()) != kOk) {
    archive->Close();
    return ComPtr<IInArchive>();
  }
  return archive;
}

}  // namespace dorvane::sevenzip
