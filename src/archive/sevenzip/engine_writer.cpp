#include "archive/sevenzip/engine_writer.h"

#include <algorithm>
#include <mutex>

#include "archive/sevenzip/engine_streams.h"
#include "bridge/call_progress.h"
#include "platform/error.h"
#include "platform/file_error.h"
#include "platform/file_info.h"
#include "platform/files.h"
#include "platform/temporary_file.h"

namespace dorvane::sevenzip {
namespace {

struct PackedItem {
  CollectedFile file;
  FileInfo info;
};

void SetFileTime(PropVariant* value, uint64_t ticks) {
  if (ticks == 0) return;  // unknown: left out
  value->vt = kVtFiletime;
  value->filetime = {static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)};
}

/// The stored name with "\" turned into the engine's own separator, so that every engine
/// records it as a path of parts rather than as one name holding backslashes.
std::u16string EngineStoredName(std::u16string name) {
  std::replace(name.begin(), name.end(), u'\\', static_cast<char16_t>(PathSeparator()));
  return name;
}

class UpdateCallback final : public EngineObject<UpdateCallback, IArchiveUpdateCallback> {
 public:
  UpdateCallback(const EngineLibrary& engine, const std::vector<PackedItem>& items,
                 CallProgress* progress)
      : engine_(engine), items_(items), progress_(progress) {
    if (progress_ != nullptr) progress_->SetItemsTotal(items_.size());
  }
  static bool Offers(const Guid& iid) {
    return iid == IProgress::kIid || iid == IArchiveUpdateCallback::kIid;
  }

  HRESULT DORVANE_COM SetTotal(uint64_t total) override {
    if (progress_ != nullptr) progress_->SetBytesTotal(total);
    return kOk;
  }
  /// A stop the host asked for ends the update here: the engine gives up the archive.
  HRESULT DORVANE_COM SetCompleted(const uint64_t* done) override {
    if (progress_ == nullptr) return kOk;
    try {
      if (done != nullptr) progress_->SetBytesDone(*done);
      progress_->Checkpoint();
      return kOk;
    } catch (...) {
      return errors_.Keep();
    }
  }

  HRESULT DORVANE_COM GetUpdateItemInfo(uint32_t index, int32_t* new_data, int32_t* new_properties,
                                        uint32_t* index_in_archive) override {
    if (index >= items_.size()) return kInvalidArgument;
    if (new_data != nullptr) *new_data = 1;
    if (new_properties != nullptr) *new_properties = 1;
    if (index_in_archive != nullptr) *index_in_archive = 0xFFFFFFFF;
    return kOk;
  }

  HRESULT DORVANE_COM GetProperty(uint32_t index, PROPID id, PropVariant* value) override {
    return Guarded([&] {
      if (index >= items_.size() || value == nullptr) return kInvalidArgument;
      *value = PropVariant{};
      const PackedItem& item = items_[index];
      switch (id) {
        case kpidPath:
          value->bstr = engine_.AllocString(EngineStoredName(item.file.stored_name));
          if (value->bstr == nullptr) return kOutOfMemory;
          value->vt = kVtBstr;
          break;
        case kpidIsDir:
        case kpidIsAnti:
          value->vt = kVtBool;
          value->boolean = 0;
          break;
        case kpidSize:
          value->vt = kVtUi8;
          value->ui8 = item.info.size;
          break;
        case kpidAttrib:
          value->vt = kVtUi4;
          value->ui4 = item.info.attributes;
          break;
        case kpidCTime:
          SetFileTime(value, item.info.creation_time);
          break;
        case kpidMTime:
          SetFileTime(value, item.info.last_write_time);
          break;
        default:
          break;  // the last-access time, and everything else, is not recorded
      }
      return kOk;
    });
  }

  HRESULT DORVANE_COM GetStream(uint32_t index, ISequentialInStream** stream) override {
    try {
      if (stream == nullptr || index >= items_.size()) return kInvalidArgument;
      *stream = nullptr;
      if (progress_ != nullptr) {
        progress_->Checkpoint();
        progress_->BeginItem(items_[index].file.stored_name);
      }
      const NativePath& path = items_[index].file.path;
      File file = File::OpenForReading(path);
      if (!file) RaiseFileError("Cannot open", path, file.OpenError());
      auto* opened = new InFileStream(std::move(file));
      opened->AddRef();  // the engine's reference; the other is kept here
      // Only the last stream is kept (each holds an open file), to tell which file a failed
      // read was in.
      std::lock_guard lock(last_mutex_);
      last_stream_ = ComPtr<InFileStream>(opened);
      last_path_ = path;
      *stream = opened;
      return kOk;
    } catch (...) {
      return errors_.Keep();
    }
  }

  HRESULT DORVANE_COM SetOperationResult(int32_t) override { return kOk; }

  /// Raises what a callback kept, else the read error of the last file handed to the engine.
  void RaiseDeferredError() {
    errors_.RaiseIfAny();
    std::lock_guard lock(last_mutex_);
    if (last_stream_ && last_stream_->ReadError() != 0) {
      RaiseFileError("Cannot read", last_path_, last_stream_->ReadError());
    }
  }

 private:
  std::mutex last_mutex_;
  ComPtr<InFileStream> last_stream_;
  NativePath last_path_;
  const EngineLibrary& engine_;
  const std::vector<PackedItem>& items_;
  CallProgress* progress_;
  DeferredError errors_;
};

/// The collected files other than the archive itself, with their facts.
std::vector<PackedItem> ItemsToPack(const std::vector<CollectedFile>& files,
                                    const NativePath& target) {
  const std::optional<FileIdentity> target_identity = IdentityOf(target);
  const NativePath target_path = FullPath(target);
  std::vector<PackedItem> items;
  for (const CollectedFile& file : files) {
    if (target_identity ? IdentityOf(file.path) == target_identity
                        : FullPath(file.path) == target_path) {
      continue;
    }
    // A file that is gone since it was collected is still listed: opening it gives the error.
    items.push_back({file, FileInfoOf(file.path).value_or(FileInfo{})});
  }
  return items;
}

}  // namespace

EngineWriter::EngineWriter(const Guid& format_id)
    : engine_(EngineLibrary::Load()), format_id_(format_id) {}

void EngineWriter::WriteArchiveFile(const NativePath& path) {
  if (path.empty()) RaiseFileError("Cannot create", path, "The path is empty");
  std::vector<PackedItem> items = ItemsToPack(files_, path);
  TemporaryFile temporary(path);
  if (!temporary.created()) RaiseFileError("Cannot create", path, temporary.error());
  ComPtr<IOutArchive> archive(
      static_cast<IOutArchive*>(engine_->CreateObject(format_id_, IOutArchive::kIid)));
  auto* stream = new OutFileStream(std::move(temporary.file()));
  ComPtr<OutFileStream> out(stream);
  ComPtr<UpdateCallback> callback(new UpdateCallback(*engine_, items, CallProgress::OfThisCall()));
  const HRESULT result =
      archive->UpdateItems(out.get(), static_cast<uint32_t>(items.size()), callback.get());
  callback->RaiseDeferredError();
  // The engine reports a failed write as a failure of its own; the system's reason is kept.
  if (stream->WriteError() != 0) RaiseFileError("Cannot write", path, stream->WriteError());
  if (result != kOk) {
    RaisePathError("Cannot write archive \"", FullPath(path), "\". " + EngineResultText(result));
  }
  archive.Reset();
  temporary.file() = stream->TakeFile();
  if (!temporary.Finish()) RaiseFileError("Cannot write", path, temporary.error());
  if (!temporary.PutInPlace(path)) RaiseFileError("Cannot create", path, temporary.error());
}

}  // namespace dorvane::sevenzip
