#include "archive/sevenzip/engine_reader.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "archive/format_table.h"
#include "archive/item_names.h"
#include "archive/item_sink.h"
#include "archive/sevenzip/engine_formats.h"
#include "archive/sevenzip/engine_items.h"
#include "archive/sevenzip/engine_open.h"
#include "archive/sevenzip/engine_streams.h"
#include "archive/tar_header.h"
#include "archive/zip_plan.h"
#include "platform/error.h"
#include "platform/text.h"
#include "work/thread_budget.h"

namespace dorvane::sevenzip {
namespace {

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
  if (format_ == ArchiveFormat::kArj) arj_set_ = ArjSet::Find(*file_, set_path_);
  stream_ = ComPtr<IInStream>(new InFileStream(file_));
  if (format_ == ArchiveFormat::kZip) {
    zip_.emplace(*engine_, file_, format_ids_[0], set_path_);
    if ((archive_ = zip_->OpenWindowed(ExtractionThreads()))) {
      opened_class_id_ = format_ids_[0];
      return;
    }
  }
  for (size_t i = 0; i < format_ids_.size(); ++i) {
    if (OpenAs(format_ids_[i], i == 0)) return;
  }
  arj_set_ = ArjSet();
}

bool EngineReader::OpenAs(const Guid& format_id, bool first) {
  ComPtr<OpenCallback> callback = NewOpenCallback(*engine_, set_path_);
  ComPtr<IInArchive> archive;
  HRESULT result = kOk;
  try {
    archive = OpenHandler(*engine_, format_id, stream_.get(), set_path_, callback.get(), &result);
  } catch (const Error&) {
    if (first) throw;  // the engine refuses the format asked for
    return false;
  }
  if (result == kOutOfMemory) open_lacked_memory_ = true;
  if (callback->password_asked()) headers_encrypted_ = true;
  if (!archive) return false;
  archive_ = std::move(archive);
  opened_class_id_ = format_id;
  // Only the zip handler's own zip is read through pieces of its directory.
  if (zip_ && format_id != format_ids_[0]) zip_.reset();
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

unsigned EngineReader::ExtractionThreads() const {
  unsigned threads = ThreadBudget::Process().threads();
  if (thread_share_ > 0) threads = std::min(threads, thread_share_);
  return threads;
}

bool EngineReader::ExtractTo(ItemSink& sink) {
  if (!archive_ && open_lacked_memory_) {
    // It may well be an archive: it is kept, and the fault says why it was not read.
    sink.RecordArchiveFault(kNoMemoryFault);
    return true;
  }
  if (!archive_ && headers_encrypted_) {
    sink.RecordArchiveFault(kEncryptedHeaders);  // an archive, but its list cannot be read
    return true;
  }
  if (!archive_) return false;
  // A set read from one of its later volumes would give its items cut: it is read from its
  // first volume or not at all.
  if (volume_facts_.later_volume) {
    sink.RecordArchiveFault(kLaterVolumeFault);
    return true;
  }
  // An item without a name (a single stream's, or a 7z's stored without one) is named after
  // the archive.
  const ItemExtraction items(*engine_, format_, FromAnsi(SingleStreamItemName(path_)),
                             SingleItemIsTar());
  if (arj_set_.announced()) {
    arj_set_.Extract(items, opened_class_id_, archive_.get(), sink, volume_facts_);
    return true;
  }
  // The engine's zip handler gives no hard links: no file need be remembered as a target.
  if (format_ == ArchiveFormat::kZip) sink.ExpectNoHardLinks();
  Outcome outcome;
  if (!zip_) {
    outcome = items.Extract(archive_.get(), nullptr, sink);
  } else if (zip_->windowed()) {
    outcome = zip_->ExtractWindowed(items, archive_.get(), sink, ExtractionThreads());
  } else {
    outcome = zip_->ExtractWhole(items, archive_.get(), sink, ExtractionThreads());
  }
  RecordOutcome(outcome, sink);
  if (volume_facts_.missing_volume) sink.RecordArchiveFault(kMissingVolumeFault);
  return true;
}

std::vector<std::string> EngineReader::SetVolumePaths() const {
  return arj_set_.announced() ? arj_set_.volume_paths() : volume_facts_.other_volumes;
}

std::optional<std::vector<NativeString>> EngineReader::ItemPlaces() {
  // An ARJ set's later volumes hold items too.
  // A zip read a window at a time is large enough to keep the threads busy by itself.
  if (!archive_ || IsSingleStream(format_) || volume_facts_.later_volume || arj_set_.announced() ||
      (zip_ && zip_->windowed())) {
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
  return SingleFileName(true);
}

std::optional<std::u16string> EngineReader::PlainStreamName() {
  return SingleFileName(false);
}

std::optional<std::u16string> EngineReader::SingleFileName(bool tar) {
  if (!archive_ || !IsSingleStream(format_) || volume_facts_.later_volume ||
      opened_class_id_ != format_ids_[0]) {
    return std::nullopt;
  }
  try {
    if (SingleItemIsTar() != tar) return std::nullopt;
    // The name ExtractTo gives the item.
    ItemProperties properties(*engine_, archive_.get(), HasEightBitNames(format_));
    const ItemFacts facts = properties.FactsOf(0);
    if (facts.kind != ItemKind::kFile || facts.encrypted || facts.name_lost) return std::nullopt;
    const std::u16string path = facts.has_path ? facts.path : FromAnsi(SingleStreamItemName(path_));
    if (path.empty()) return std::nullopt;
    return tar ? WithTarExtension(path) : path;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

uint32_t EngineReader::ItemCount() const {
  uint32_t count = 0;
  return archive_->GetNumberOfItems(&count) == kOk ? count : 0;
}

}  // namespace dorvane::sevenzip
