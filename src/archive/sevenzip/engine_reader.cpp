#include "archive/sevenzip/engine_reader.h"

#include <algorithm>

#include "archive/hard_links.h"
#include "archive/item_names.h"
#include "archive/item_sink.h"
#include "archive/sevenzip/engine_formats.h"
#include "archive/sevenzip/engine_streams.h"
#include "archive/tar_header.h"
#include "platform/error.h"
#include "platform/file_error.h"
#include "platform/text.h"

namespace dorvane::sevenzip {
namespace {

// How far a handler may look for its signature (for archives after a stub).
constexpr uint64_t kMaxCheckStart = 1 << 20;

constexpr uint32_t kPosixTypeMask = 0xF000;
constexpr uint32_t kPosixRegular = 0x8000;
constexpr uint32_t kPosixDirectory = 0x4000;
constexpr uint32_t kPosixSymbolicLink = 0xA000;

/// Progress, and the other volumes of a set: only files beside the first volume, by a plain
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
        volumes_.push_back(*path);
      }
      *stream = new InFileStream(std::move(file));
      return kOk;
    });
  }

  /// The other volumes the engine opened, in the order it asked for them.
  const std::vector<std::string>& volumes() const { return volumes_; }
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
  bool missing_volume_ = false;
};

/// The engine's view of one item, read through its properties.
struct ItemFacts {
  std::u16string path;
  bool has_path = false;
  bool name_lost = false;  // its 8-bit name is not valid in the OEM code page
  ItemKind kind = ItemKind::kFile;
};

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

class ExtractCallback final : public EngineObject<ExtractCallback, IArchiveExtractCallback> {
 public:
  /// A tar_item's name gets ".tar": a compressed tar, expanded as a tar whatever its name.
  ExtractCallback(const EngineLibrary& engine, IInArchive* archive, ItemSink& sink,
                  std::u16string unnamed_item_name, bool eight_bit_names, bool tar_item)
      : engine_(engine),
        archive_(archive),
        sink_(sink),
        unnamed_item_name_(std::move(unnamed_item_name)),
        eight_bit_names_(eight_bit_names),
        tar_item_(tar_item) {}
  static bool Offers(const Guid& iid) {
    return iid == IProgress::kIid || iid == IArchiveExtractCallback::kIid;
  }

  HRESULT DORVANE_COM SetTotal(uint64_t) override { return kOk; }
  HRESULT DORVANE_COM SetCompleted(const uint64_t*) override { return kOk; }

  HRESULT DORVANE_COM GetStream(uint32_t index, ISequentialOutStream** stream,
                                int32_t ask_mode) override {
    try {
      if (stream == nullptr) return kInvalidArgument;
      *stream = nullptr;
      current_.Reset();
      if (ask_mode != kAskExtract) return kOk;
      // No password is given: an encrypted item could only come out as garbage or empty, so
      // whatever file of its name exists stays as it is.
      if (BoolProperty(index, kpidEncrypted)) {
        complete_ = false;
        return kOk;
      }
      const ItemFacts facts = FactsOf(index);
      if (facts.name_lost) {  // never written under a name that is not its own
        complete_ = false;
        return kOk;
      }
      std::u16string path = facts.has_path ? facts.path : unnamed_item_name_;
      if (tar_item_ && !path.empty()) path = WithTarExtension(path);
      if (facts.kind == ItemKind::kHardLink) {
        const std::optional<std::u16string> target = HardLinkTarget(index);
        if (!target || !links_.Copy(sink_, path, *target)) complete_ = false;
        return kOk;  // its data, if any, is the target's
      }
      File file = sink_.Begin(path, facts.kind);
      if (!file) return kOk;  // nothing to create: the engine skips the item
      auto* out = new OutFileStream(std::move(file));
      out->AddRef();
      current_ = ComPtr<OutFileStream>(out);
      current_path_ = std::move(path);
      *stream = out;
      return kOk;
    } catch (...) {
      return errors_.Keep();
    }
  }

  HRESULT DORVANE_COM PrepareOperation(int32_t) override { return kOk; }

  HRESULT DORVANE_COM SetOperationResult(int32_t result) override {
    return Guarded([&] {
      if (result != kResultOk) complete_ = false;
      if (current_) {
        if (!current_->Close()) {
          complete_ = false;
        } else if (result == kResultOk) {
          links_.NoteWritten(current_path_);
        }
      }
      current_.Reset();
      return kOk;
    });
  }

  void RaiseDeferredError() { errors_.RaiseIfAny(); }
  bool complete() const { return complete_; }

 private:
  ItemFacts FactsOf(uint32_t index) {
    ItemFacts facts;
    {
      ScopedVariant path(engine_);
      if (archive_->GetProperty(index, kpidPath, path.get()) == kOk && path->vt == kVtBstr &&
          path->bstr != nullptr) {
        facts.path = FromEngineText(path->bstr);
        facts.has_path = true;
        if (eight_bit_names_) {
          std::optional<std::u16string> recovered = RecoverEightBitName(facts.path);
          facts.name_lost = !recovered;
          facts.path = std::move(recovered).value_or(std::u16string());
        }
      }
    }
    facts.kind = KindOf(index);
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

  bool TextPropertySet(uint32_t index, PROPID id) {
    ScopedVariant value(engine_);
    return archive_->GetProperty(index, id, value.get()) == kOk && value->vt == kVtBstr &&
           value->bstr != nullptr && value->bstr[0] != 0;
  }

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

  const EngineLibrary& engine_;
  IInArchive* archive_;
  ItemSink& sink_;
  std::u16string unnamed_item_name_;
  bool eight_bit_names_;
  bool tar_item_;
  ComPtr<OutFileStream> current_;
  std::u16string current_path_;
  HardLinks links_;
  DeferredError errors_;
  bool complete_ = true;
};

}  // namespace

EngineReader::EngineReader(ArchiveFormat format)
    : engine_(EngineLibrary::Load()), format_(format), format_ids_(EngineClassIds(format)) {}

EngineReader::~EngineReader() {
  if (archive_) archive_->Close();
  archive_.Reset();
  stream_.Reset();
}

void EngineReader::OpenArchiveFile(const std::string& path) {
  OpenArchiveFile(path, path);
}

void EngineReader::OpenArchiveFile(const std::string& path, const std::string& set_path) {
  if (!IdentityOf(path)) return;  // a missing file is ignored
  File file = File::OpenForReading(path);
  if (!file) RaiseFileError("Cannot open", path, file.OpenError());
  path_ = path;
  set_path_ = set_path;
  identity_ = file.Identity();
  stream_ = ComPtr<IInStream>(new InFileStream(std::move(file)));
  for (size_t i = 0; i < format_ids_.size(); ++i) {
    if (OpenAs(format_ids_[i], i == 0)) return;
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
  size_t name_start = set_path_.size();
  while (name_start > 0 && !IsPathSeparator(set_path_[name_start - 1]) &&
         set_path_[name_start - 1] != '\\') {
    --name_start;
  }
  ComPtr<OpenCallback> callback(new OpenCallback(*engine_, set_path_.substr(0, name_start),
                                                 FromAnsi(set_path_.substr(name_start))));
  if (archive->Open(stream_.get(), &kMaxCheckStart, callback.get()) != kOk) {
    archive->Close();
    return false;
  }
  archive_ = std::move(archive);
  volumes_ = callback->volumes();
  missing_volume_ = callback->missing_volume();
  ScopedVariant index(*engine_);
  later_volume_ =
      archive_->GetArchiveProperty(kpidVolumeIndex, index.get()) == kOk &&
      ((index->vt == kVtUi4 && index->ui4 > 0) || (index->vt == kVtUi8 && index->ui8 > 0));
  return true;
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

ExtractionReport EngineReader::ExtractToDirectory(const std::string& directory) {
  ExtractionReport report;
  if (!archive_) return report;
  report.opened = true;
  report.other_volumes = volumes_;
  report.missing_volume = missing_volume_;
  // A set read from one of its later volumes would give its items cut: it is read from its
  // first volume or not at all.
  if (later_volume_) {
    report.later_volume = true;
    return report;
  }
  std::vector<FileIdentity> protected_files = protected_files_;
  if (identity_) protected_files.push_back(*identity_);
  // The set's other volumes are read while items are written too.
  for (const std::string& volume : volumes_) {
    if (const std::optional<FileIdentity> identity = IdentityOf(volume)) {
      protected_files.push_back(*identity);
    }
  }
  ItemSink sink(directory, std::move(protected_files));
  const std::u16string unnamed =
      IsSingleStream(format_) ? FromAnsi(SingleStreamItemName(path_)) : u"";
  ComPtr<ExtractCallback> callback(new ExtractCallback(
      *engine_, archive_.get(), sink, unnamed, HasEightBitNames(format_), SingleItemIsTar()));
  const HRESULT result = archive_->Extract(nullptr, 0xFFFFFFFF, 0, callback.get());
  callback->RaiseDeferredError();
  ScopedVariant error_flags(*engine_);
  const bool flagged = archive_->GetArchiveProperty(kpidErrorFlags, error_flags.get()) == kOk &&
                       error_flags->vt == kVtUi4 && error_flags->ui4 != 0;
  report.complete = result == kOk && callback->complete() && !flagged && !missing_volume_;
  return report;
}

}  // namespace dorvane::sevenzip
