// Adapts libarchive's reading loop to the ArchiveReader operations (xar_toc.cpp, the other
// unit that includes libarchive, looks through a xar's table of contents first).
#include "archive/libarchive_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "archive/gzip_file_decoder.h"
#include "archive/gzip_inflater.h"
#include "archive/item_names.h"
#include "archive/item_sink.h"
#include "archive/item_writer.h"
#include "archive/rar_end_block.h"
#include "archive/read_watch.h"
#include "archive/volume_names.h"
#include "archive/xar_toc.h"
#include "platform/error.h"
#include "platform/file_error.h"
#include "platform/path_parts.h"
#include "platform/unicode.h"
#include "platform/utf8_locale.h"

namespace dorvane {
namespace {

// What libarchive is given per read: data the size of a processor's cache, still in it when
// it is copied out again, makes reading cheaper than larger blocks do.
constexpr size_t kBlockSize = 64 << 10;
// A damaged archive may fail header after header; give up after this many in a row.
constexpr int kMaxFailedHeadersInARow = 16;

// The most volumes a set may have.
constexpr int kMaxVolumes = 10000;

// What the archive is reported as when libarchive goes round in it.
constexpr const char* kReadingLoops = "the archive is damaged: reading it goes round in a loop";
constexpr const char* kItemsLoop = "the archive is damaged: its items come round again";
// A header met this many times at one place is libarchive going round, not an archive that
// holds an item twice.
constexpr int kMaxSameHeader = 2;
// Items of honest data end within this much of their size (libarchive's XAR reader passes
// the end by a byte).
constexpr uint64_t kDataPastEnd = 1 << 20;
// Blocks of no data in a row that end an item's data as a loop.
constexpr int kMaxEmptyBlocks = 1024;

/// One volume file as libarchive's input. The callbacks run inside libarchive, so they
/// report failures through libarchive and never raise. Volumes after the first are opened
/// when libarchive first reads them.
struct ArchiveSource {
  File* file = nullptr;
  std::string path;  // of a later volume
  File own;          // a later volume's file, once opened
  bool used = false;
  ReadWatch* watch = nullptr;  // shared by the volumes of a set
  // Made at the first read and dropped at the end of the volume: a set may have thousands.
  std::vector<unsigned char> buffer;
};

bool EnsureOpen(struct archive* archive, ArchiveSource& source) {
  source.used = true;
  if (source.file != nullptr) return true;
  source.own = File::OpenForReading(source.path);
  if (!source.own) {
    archive_set_error(archive, source.own.OpenError(), "Cannot open a volume of the set");
    return false;
  }
  source.file = &source.own;
  source.watch->AddInput(source.own.Size().value_or(0));
  return true;
}

/// Counts a step of libarchive's reading; false, with libarchive told, once it goes round.
bool Watched(struct archive* archive, ArchiveSource& source, uint64_t bytes) {
  if (source.watch->Step(bytes)) return true;
  archive_set_error(archive, ELOOP, "%s", kReadingLoops);
  return false;
}

la_ssize_t ReadSource(struct archive* archive, void* data, const void** block) {
  auto* source = static_cast<ArchiveSource*>(data);
  if (!EnsureOpen(archive, *source) || !Watched(archive, *source, kBlockSize)) {
    return ARCHIVE_FATAL;
  }
  // libarchive keeps no block of a read once it asks for the next.
  if (source->buffer.empty()) source->buffer.resize(kBlockSize);
  const int64_t count = source->file->Read(source->buffer.data(), source->buffer.size());
  if (count < 0) {
    archive_set_error(archive, LastSystemError(), "Cannot read the archive file");
    return ARCHIVE_FATAL;
  }
  *block = source->buffer.data();
  if (count == 0) std::vector<unsigned char>().swap(source->buffer);
  return static_cast<la_ssize_t>(count);
}

la_int64_t SeekSource(struct archive* archive, void* data, la_int64_t offset, int whence) {
  auto* source = static_cast<ArchiveSource*>(data);
  if (!EnsureOpen(archive, *source) || !Watched(archive, *source, 0)) return ARCHIVE_FATAL;
  const int origin = whence == SEEK_CUR ? 1 : whence == SEEK_END ? 2 : 0;
  const std::optional<uint64_t> position = source->file->Seek(offset, origin);
  if (!position) {
    archive_set_error(archive, LastSystemError(), "Cannot seek in the archive file");
    return ARCHIVE_FATAL;
  }
  return static_cast<la_int64_t>(*position);
}

// Skipping past the end would make libarchive believe in data that is not there.
la_int64_t SkipSource(struct archive* archive, void* data, la_int64_t request) {
  auto* source = static_cast<ArchiveSource*>(data);
  if (!EnsureOpen(archive, *source) || !Watched(archive, *source, 0)) return 0;
  const std::optional<uint64_t> position = source->file->Seek(0, 1);
  const std::optional<uint64_t> size = source->file->Size();
  if (!position || !size || request <= 0 || *position >= *size) return 0;
  const uint64_t skip = std::min<uint64_t>(static_cast<uint64_t>(request), *size - *position);
  if (!source->file->Seek(static_cast<int64_t>(skip), 1)) return 0;
  return static_cast<la_int64_t>(skip);
}

struct ArchiveFree {
  void operator()(struct archive* archive) const { archive_read_free(archive); }
};
using ArchiveHandle = std::unique_ptr<struct archive, ArchiveFree>;

/// Lets libarchive read the format, and only that one.
bool SupportFormat(struct archive* a, ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::kRar:
      return archive_read_support_format_rar(a) == ARCHIVE_OK &&
             archive_read_support_format_rar5(a) == ARCHIVE_OK;
    case ArchiveFormat::kIso:
      return archive_read_support_format_iso9660(a) == ARCHIVE_OK;
    case ArchiveFormat::kLzh:
      return archive_read_support_format_lha(a) == ARCHIVE_OK;
    case ArchiveFormat::kXar:
      return archive_read_support_format_xar(a) == ARCHIVE_OK;
    case ArchiveFormat::kTar:
      return archive_read_support_format_tar(a) == ARCHIVE_OK;
    case ArchiveFormat::kRpm:
      // The package header, then a payload in any compression: a cpio archive, or a tar, as
      // bsdtar reads it too (cpio cannot hold files of 4 GiB).
      return archive_read_support_filter_rpm(a) == ARCHIVE_OK &&
             archive_read_support_filter_all(a) >= ARCHIVE_WARN &&
             archive_read_support_format_cpio(a) == ARCHIVE_OK &&
             archive_read_support_format_tar(a) == ARCHIVE_OK;
    default:
      return false;
  }
}

/// A libarchive reader of the format only over the sources, one per volume, or nothing when
/// the data is not such an archive.
ArchiveHandle OpenArchive(std::vector<ArchiveSource>& sources, ArchiveFormat format) {
  ArchiveHandle archive(archive_read_new());
  if (!archive) return nullptr;
  struct archive* a = archive.get();
  if (!SupportFormat(a, format) || archive_read_set_read_callback(a, ReadSource) != ARCHIVE_OK ||
      archive_read_set_seek_callback(a, SeekSource) != ARCHIVE_OK ||
      archive_read_set_skip_callback(a, SkipSource) != ARCHIVE_OK ||
      archive_read_set_callback_data(a, &sources[0]) != ARCHIVE_OK) {
    return nullptr;
  }
  for (size_t i = 1; i < sources.size(); ++i) {
    if (archive_read_append_callback_data(a, &sources[i]) != ARCHIVE_OK) return nullptr;
  }
  if (archive_read_open1(a) != ARCHIVE_OK) return nullptr;
  return archive;
}

std::string TailOf(File& file, size_t count) {
  const std::optional<uint64_t> size = file.Size();
  if (!size) return std::string();
  count = static_cast<size_t>(std::min<uint64_t>(*size, count));
  std::string tail(count, '\0');
  if (!file.Seek(static_cast<int64_t>(*size - count), 0)) return std::string();
  if (file.Read(tail.data(), tail.size()) != static_cast<int64_t>(count)) return std::string();
  return tail;
}

std::string HeadOf(File& file, size_t count) {
  std::string head(count, '\0');
  if (!file.Seek(0, 0)) return std::string();
  const int64_t got = file.Read(head.data(), head.size());
  head.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return head;
}

std::string NameOf(std::string_view path) {
  return std::string(LastPart(path, IsSeparator<char>));
}

ItemKind KindOf(struct archive_entry* entry) {
  if (archive_entry_hardlink(entry) != nullptr) return ItemKind::kHardLink;
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
      return ItemKind::kFile;
    case AE_IFDIR:
      return ItemKind::kDirectory;
    case AE_IFLNK:
      return ItemKind::kSymbolicLink;
    default:
      return ItemKind::kOther;
  }
}

/// One header as this unit needs it.
struct Item {
  int status = ARCHIVE_FATAL;
  struct archive_entry* entry = nullptr;
  std::optional<std::u16string> path;  // empty when libarchive could not decode the name
  bool name_lost = false;              // 8-bit bytes that are no text of the OEM code page
};

/// A name as libarchive gives it: UTF-8 where it is, else 8-bit text of the OEM code page;
/// nothing when it is neither.
std::optional<std::u16string> DecodedName(const char* name) {
  bool invalid = false;
  std::u16string utf16 = Utf16FromUtf8(name, &invalid);
  if (!invalid) return utf16;
  return RecoverEightBitBytes(name);
}

/// A name that is no text of the OEM code page, shown with its 8-bit bytes as U+FFFD.
std::u16string RecoveredForMessage(struct archive_entry* entry) {
  const char* name = archive_entry_pathname(entry);
  return name != nullptr ? Utf16FromUtf8(name) : u"?";
}

Item NextItem(struct archive* archive) {
  // libarchive converts names it can decode (UTF-16, marked UTF-8) to the thread locale's
  // encoding; under UTF-8 none is lost. Names of unmarked 8-bit text come as they are stored.
  ScopedUtf8Locale utf8;
  Item item;
  item.status = archive_read_next_header(archive, &item.entry);
  if (item.status >= ARCHIVE_WARN && item.entry != nullptr) {
    if (const char* name = archive_entry_pathname(item.entry)) {
      item.path = DecodedName(name);
      item.name_lost = !item.path;
    }
  }
  return item;
}

/// Copies the current item's data to put(data, size); false on a data error. No more than the
/// size its header gives: libarchive's XAR reader passes the end of a compressed item's data
/// by a byte, and gives each item's end as the offset of all the items read so far. Holes of
/// a sparse item are written as zeros, up to its size where its data ends before it (zisofs
/// leaves out the zero blocks at a file's end), unless the format has no holes: a RAR item
/// whose next volume is missing ends early too, and is cut. Data that goes on far past the
/// size, or blocks that bring none, are a loop and fail the item. New data is progress for
/// the watch.
template <typename Put>
bool CopyData(struct archive* archive, struct archive_entry* entry, bool has_holes,
              ReadWatch* watch, const Put& put) {
  static const std::vector<unsigned char> zeros(64 << 10);
  const bool sized = archive_entry_size_is_set(entry) != 0 && archive_entry_size(entry) >= 0;
  const uint64_t end = sized ? static_cast<uint64_t>(archive_entry_size(entry)) : UINT64_MAX;
  uint64_t written = 0;
  uint64_t delivered = 0;
  int empty_blocks = 0;
  const auto append = [&](const void* data, uint64_t count) {
    count = std::min(count, end - written);
    if (count != 0) put(data, static_cast<size_t>(count));
    written += count;
  };
  const auto zeros_to = [&](uint64_t offset) {
    while (written < std::min(offset, end)) {
      append(zeros.data(), std::min<uint64_t>(zeros.size(), offset - written));
    }
  };
  for (;;) {
    const void* block = nullptr;
    size_t count = 0;
    la_int64_t offset = 0;
    const int status = archive_read_data_block(archive, &block, &count, &offset);
    if (status == ARCHIVE_EOF) {
      if (sized && has_holes) zeros_to(end);
      return written == end || !sized;
    }
    if (status != ARCHIVE_OK || offset < 0 || static_cast<uint64_t>(offset) < written) {
      return false;
    }
    delivered += count;
    if (sized && delivered - std::min(delivered, end) > kDataPastEnd) return false;
    empty_blocks = count == 0 ? empty_blocks + 1 : 0;
    if (empty_blocks > kMaxEmptyBlocks) return false;
    if (count != 0 && watch != nullptr) watch->Progressed();
    zeros_to(static_cast<uint64_t>(offset));
    append(block, count);
  }
}

/// A link's target as libarchive gives it, decoded as names are; empty when there is none.
std::u16string LinkTarget(const char* target) {
  if (target == nullptr) return std::u16string();
  return DecodedName(target).value_or(std::u16string());
}

/// Extracts one item through the writer, whose sink records what fails.
void ExtractItem(struct archive* archive, const Item& item, bool has_holes, ReadWatch* watch,
                 ItemWriter& writer) {
  if (!item.path) {
    writer.Record(item.name_lost ? RecoveredForMessage(item.entry) : u"?",
                  item.name_lost ? "the name is no text of the OEM code page"
                                 : "the item's name cannot be read");
    return;
  }
  ItemHeader header;
  header.path = *item.path;
  header.kind = KindOf(item.entry);
  // A folder creates nothing: it is made as the items in it need it.
  if (header.kind == ItemKind::kDirectory) return;
  if (header.kind == ItemKind::kFile && archive_entry_is_data_encrypted(item.entry)) {
    writer.Record(header.path, kEncryptedItem);
    return;
  }
  if (header.kind == ItemKind::kSymbolicLink) {
    ScopedUtf8Locale utf8;
    header.link_target = LinkTarget(archive_entry_symlink(item.entry));
  } else if (header.kind == ItemKind::kHardLink) {
    ScopedUtf8Locale utf8;
    header.link_target = LinkTarget(archive_entry_hardlink(item.entry));
  }
  std::optional<uint64_t> size;
  if (archive_entry_size_is_set(item.entry) != 0 && archive_entry_size(item.entry) >= 0) {
    size = static_cast<uint64_t>(archive_entry_size(item.entry));
  }
  ItemWriter::Start start = writer.Begin(std::move(header), size);
  if (start.outcome != ItemStart::Outcome::kWrite) return;
  WriterItem& out = *start.item;
  const auto put = [&](const void* data, size_t count) {
    if (!out.Write(data, count)) out.RaiseIfWriteFailed();
  };
  out.End(CopyData(archive, item.entry, has_holes, watch, put) ? ItemEnd()
                                                               : ItemEnd::Failed("data error"));
}

/// Headers that libarchive gives again at the place it gave them before, without reading on:
/// a table of contents it goes round in.
class HeaderRing {
 public:
  /// False once the header has come more often at its place than an honest archive gives it.
  bool Fresh(struct archive* archive, struct archive_entry* entry) {
    const int64_t position = archive_read_header_position(archive);
    if (position != position_) {
      position_ = position;
      seen_.clear();
    }
    const char* name = archive_entry_pathname(entry);
    return ++seen_[name != nullptr ? name : ""] <= kMaxSameHeader;
  }

 private:
  int64_t position_ = -1;
  std::map<std::string, int> seen_;  // the headers met at position_
};

/// Extracts every item through the sink, which records what fails; true when the end of the
/// archive was met, false when it was given up as damaged. The watch, where the input has
/// one, hears of every item; more items than the input could describe are a loop.
bool ExtractAllItems(struct archive* archive, ArchiveFormat format, ItemSink& sink,
                     ReadWatch* watch = nullptr) {
  // The most items an input may describe: a compressed table of contents (XAR's) may describe
  // a thousand empty files in a kilobyte.
  constexpr uint64_t kItemsPerByte = 1100;
  constexpr uint64_t kItemsSlack = 1 << 16;
  const bool has_holes = format != ArchiveFormat::kRar;
  ItemWriter writer(sink, WritePolicy::kApart);
  HeaderRing ring;
  uint64_t items = 0;
  int failed_in_a_row = 0;
  for (;;) {
    // The files may be written on other threads: the host hears of the reading here.
    if (sink.progress() != nullptr) sink.progress()->Checkpoint();
    const Item item = NextItem(archive);
    if (item.status >= ARCHIVE_WARN && item.status != ARCHIVE_EOF) {
      if (watch != nullptr) watch->Progressed();
      if (!ring.Fresh(archive, item.entry) ||
          (watch != nullptr && ++items > watch->input() * kItemsPerByte + kItemsSlack)) {
        writer.RecordArchiveFault(kItemsLoop);
        return false;
      }
    }
    if (item.status > ARCHIVE_WARN && item.status != ARCHIVE_EOF) {
      failed_in_a_row = 0;
      ExtractItem(archive, item, has_holes, watch, writer);
      continue;
    }
    // What the sink records from here on comes after every file before it.
    writer.Finish();
    if (item.status == ARCHIVE_EOF) return true;
    if (item.status == ARCHIVE_FATAL) {
      const bool looped = watch != nullptr && watch->looped();
      sink.RecordArchiveFault(looped ? kReadingLoops : "the archive is damaged");
      return false;
    }
    if (item.status < ARCHIVE_WARN) {  // this header is lost; the next one may be readable
      if (failed_in_a_row++ == 0) sink.RecordArchiveFault("headers error");
      if (failed_in_a_row == kMaxFailedHeadersInARow) return false;
      continue;
    }
    failed_in_a_row = 0;
    sink.RecordArchiveFault("headers error");  // a warning: the item itself may be whole
    ExtractItem(archive, item, has_holes, watch, writer);
  }
}

/// Whether the set ends with its last volume's end block, read directly: libarchive meets the
/// end of the data after a whole item as if it were the end of the archive, and the end of a
/// volume whose next one is missing as the end of the set.
bool EndsWithEndBlock(File& file) {
  const std::optional<bool> next_volume = RarEndBlockNextVolume(TailOf(file, kRarEndBlockMaxSize));
  return next_volume.has_value() && !*next_volume;
}

la_ssize_t ReadFeed(struct archive*, void* data, const void** block) {
  const std::span<const unsigned char> bytes = static_cast<GzipFileFeed*>(data)->Next();
  *block = bytes.data();
  return static_cast<la_ssize_t>(bytes.size());
}

}  // namespace

void LibarchiveReader::Open(File file, const std::string&, const std::string& set_path) {
  file_ = std::move(file);
  set_path_ = set_path;
  const bool rar = format_ == ArchiveFormat::kRar;
  facts_ = rar ? RarVolumeFactsOf(HeadOf(file_, 64)) : RarVolumeFacts();
  if (facts_.volume) volume_paths_ = NextVolumePaths();
  // A set read from one of its later volumes would give its items cut.
  volume_facts_.later_volume =
      facts_.volume &&
      (facts_.marked_later || (!facts_.marked_first && IsLaterRarVolumeName(NameOf(set_path_))));
}

std::vector<std::string> LibarchiveReader::NextVolumePaths() const {
  std::vector<std::string> paths;
  const std::string name = NameOf(set_path_);
  const std::string directory = set_path_.substr(0, set_path_.size() - name.size());
  std::string next = NextRarVolumeName(name);
  while (!next.empty() && paths.size() < kMaxVolumes && IsPlainFile(directory + next)) {
    paths.push_back(directory + next);
    next = NextRarVolumeName(next);
  }
  return paths;
}

bool LibarchiveReader::ExtractTo(ItemSink& sink) {
  if (!file_) return false;
  if (format_ == ArchiveFormat::kXar) {
    if (std::optional<XarTocScanner::Fault> fault = XarTocFault(file_)) {
      contradicts_itself_ = fault->loops;
      sink.RecordArchiveFault(fault->reason);
      return true;
    }
  }
  ReadWatch watch(kBlockSize);
  watch.AddInput(file_.Size().value_or(0));
  std::vector<ArchiveSource> sources(1);
  sources[0].file = &file_;
  for (const std::string& path : volume_paths_) {
    sources.emplace_back();
    sources.back().path = path;
  }
  for (ArchiveSource& source : sources) source.watch = &watch;
  if (!file_.Seek(0, 0)) return false;
  ArchiveHandle archive = OpenArchive(sources, format_);
  if (!archive) return false;
  if (volume_facts_.later_volume) {
    sink.RecordArchiveFault(kLaterVolumeFault);
    return true;
  }

  if (ExtractAllItems(archive.get(), format_, sink, &watch) && format_ == ArchiveFormat::kRar) {
    ArchiveSource* last = &sources[0];
    for (ArchiveSource& source : sources) {
      if (source.used && source.file != nullptr) last = &source;
    }
    if (!EndsWithEndBlock(*last->file)) {
      if (facts_.volume) {
        volume_facts_.missing_volume = true;
        sink.RecordArchiveFault(kMissingVolumeFault);
      } else {
        sink.RecordArchiveFault("unexpected end of the archive");
      }
    }
  }
  for (size_t i = 1; i < sources.size(); ++i) {
    if (!sources[i].used || !sources[i].own) continue;
    if (const std::optional<FileIdentity> identity = sources[i].own.Identity()) {
      volume_facts_.other_volumes.push_back(sources[i].path);
      volume_facts_.other_volume_identities.push_back(*identity);
    }
  }
  return true;
}

bool LibarchiveReads(ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::kRar:
    case ArchiveFormat::kIso:
    case ArchiveFormat::kLzh:
    case ArchiveFormat::kXar:
    case ArchiveFormat::kRpm:
    case ArchiveFormat::kTar:
      return true;
    default:
      return false;
  }
}

std::unique_ptr<ArchiveReader> NewLibarchiveReader(ArchiveFormat format) {
  return std::make_unique<LibarchiveReader>(format);
}

bool LibarchiveStreamsTar(ArchiveFormat format) {
  return format == ArchiveFormat::kGzip;
}

bool LibarchiveExtractCompressedTar(File& file, ArchiveFormat format, ItemSink& sink) {
  if (!LibarchiveStreamsTar(format)) return false;
  const std::unique_ptr<GzipInflater> inflater = GzipInflater::New();
  if (!inflater) return false;
  GzipFileFeed feed(file, *inflater);
  ArchiveHandle tar(archive_read_new());
  if (!tar || archive_read_support_format_tar(tar.get()) != ARCHIVE_OK ||
      archive_read_open(tar.get(), &feed, nullptr, ReadFeed, nullptr) != ARCHIVE_OK) {
    return false;
  }
  // Items that would replace a file wait for the check at the end of the data; whatever ends
  // the tar early, the check still tells whether the items written before were sound.
  sink.HoldReplacements();
  const auto checked = [&] {
    while (!feed.Next().empty()) {
    }
    return feed.succeeded();
  };
  bool ended = false;
  try {
    ended = ExtractAllItems(tar.get(), ArchiveFormat::kTar, sink);
  } catch (...) {
    sink.ReleaseHeld(checked());
    throw;
  }
  const bool sound = checked();
  sink.ReleaseHeld(sound);
  return ended && sound;
}

}  // namespace dorvane
