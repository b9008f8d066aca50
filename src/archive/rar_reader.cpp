// The one unit that includes libarchive: it adapts libarchive's reading loop to the
// ArchiveReader operations.
#include "archive/rar_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "archive/item_sink.h"
#include "archive/rar_end_block.h"
#include "platform/error.h"
#include "platform/file_error.h"
#include "platform/utf8_locale.h"

namespace dorvane {
namespace {

constexpr size_t kBlockSize = 1 << 20;
// A damaged archive may fail header after header; give up after this many in a row.
constexpr int kMaxFailedHeadersInARow = 16;

/// The archive file as libarchive's input. The callbacks run inside libarchive, so they
/// report failures through libarchive and never raise.
struct ArchiveSource {
  File* file = nullptr;
  std::vector<unsigned char> buffer = std::vector<unsigned char>(kBlockSize);
};

la_ssize_t ReadSource(struct archive* archive, void* data, const void** block) {
  auto* source = static_cast<ArchiveSource*>(data);
  const int64_t count = source->file->Read(source->buffer.data(), source->buffer.size());
  if (count < 0) {
    archive_set_error(archive, LastSystemError(), "Cannot read the archive file");
    return ARCHIVE_FATAL;
  }
  *block = source->buffer.data();
  return static_cast<la_ssize_t>(count);
}

la_int64_t SeekSource(struct archive* archive, void* data, la_int64_t offset, int whence) {
  auto* source = static_cast<ArchiveSource*>(data);
  const int origin = whence == SEEK_CUR ? 1 : whence == SEEK_END ? 2 : 0;
  const std::optional<uint64_t> position = source->file->Seek(offset, origin);
  if (!position) {
    archive_set_error(archive, LastSystemError(), "Cannot seek in the archive file");
    return ARCHIVE_FATAL;
  }
  return static_cast<la_int64_t>(*position);
}

// Skipping past the end would make libarchive believe in data that is not there.
la_int64_t SkipSource(struct archive*, void* data, la_int64_t request) {
  auto* source = static_cast<ArchiveSource*>(data);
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

/// A libarchive reader of RAR and RAR5 only over the source, or nothing when the data is not
/// a RAR archive.
ArchiveHandle OpenRar(ArchiveSource& source) {
  ArchiveHandle archive(archive_read_new());
  if (!archive) return nullptr;
  struct archive* a = archive.get();
  if (archive_read_support_format_rar(a) != ARCHIVE_OK ||
      archive_read_support_format_rar5(a) != ARCHIVE_OK ||
      archive_read_set_read_callback(a, ReadSource) != ARCHIVE_OK ||
      archive_read_set_seek_callback(a, SeekSource) != ARCHIVE_OK ||
      archive_read_set_skip_callback(a, SkipSource) != ARCHIVE_OK ||
      archive_read_set_callback_data(a, &source) != ARCHIVE_OK) {
    return nullptr;
  }
  if (archive_read_open1(a) != ARCHIVE_OK) return nullptr;
  return archive;
}

/// Appends one code point as UTF-16, with a surrogate pair beyond the BMP.
void AppendUtf16(std::u16string& out, uint32_t code_point) {
  if (code_point >= 0x10000) {
    code_point -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (code_point >> 10));
    out += static_cast<char16_t>(0xDC00 + (code_point & 0x3FF));
  } else {
    out += static_cast<char16_t>(code_point);
  }
}

/// UTF-8 to UTF-16; each byte of an invalid sequence (overlong forms, surrogates, values
/// beyond U+10FFFF, a cut sequence) becomes U+FFFD.
std::u16string Utf16FromUtf8(std::string_view text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = lead < 0x80             ? 1
                    : (lead & 0xE0) == 0xC0 ? 2
                    : (lead & 0xF0) == 0xE0 ? 3
                    : (lead & 0xF8) == 0xF0 ? 4
                                            : 0;
    uint32_t code_point = length == 1   ? lead
                          : length == 2 ? lead & 0x1F
                          : length == 3 ? lead & 0x0F
                                        : lead & 0x07;
    bool valid = length != 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      code_point = (code_point << 6) | (next & 0x3F);
    }
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && code_point >= kSmallest[length] && code_point <= 0x10FFFF &&
            !(code_point >= 0xD800 && code_point < 0xE000);
    if (!valid) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    AppendUtf16(out, code_point);
    i += length;
  }
  return out;
}

/// A libarchive path as UTF-16, or nothing when there is none.
std::u16string Utf16OrEmpty(const char* text) {
  return text != nullptr ? Utf16FromUtf8(text) : std::u16string();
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
};

Item NextItem(struct archive* archive) {
  // libarchive stores names in the thread locale's encoding; under UTF-8 none is lost.
  ScopedUtf8Locale utf8;
  Item item;
  item.status = archive_read_next_header(archive, &item.entry);
  if (item.status >= ARCHIVE_WARN && item.entry != nullptr) {
    if (const char* name = archive_entry_pathname_utf8(item.entry)) {
      item.path = Utf16FromUtf8(name);
    }
  }
  return item;
}

/// Copies the current item's data into the output; false on a data error (a write error is
/// raised).
bool CopyData(struct archive* archive, ItemOutput& out, std::vector<unsigned char>& block) {
  for (;;) {
    const la_ssize_t count = archive_read_data(archive, block.data(), block.size());
    if (count == 0) return true;
    if (count < 0) return false;
    if (!out.Write(block.data(), static_cast<size_t>(count))) out.RaiseWriteError();
  }
}

/// Extracts one item through the sink, which records what fails.
void ExtractItem(struct archive* archive, const Item& item, ItemSink& sink,
                 std::vector<unsigned char>& block) {
  if (!item.path) {
    sink.Record(u"?", "the item's name cannot be read");
    return;
  }
  ItemHeader header;
  header.path = *item.path;
  header.kind = KindOf(item.entry);
  if (header.kind == ItemKind::kFile && archive_entry_is_data_encrypted(item.entry)) {
    sink.Record(header.path, "wrong password");  // none is given
    return;
  }
  if (header.kind == ItemKind::kSymbolicLink) {
    ScopedUtf8Locale utf8;
    header.link_target = Utf16OrEmpty(archive_entry_symlink_utf8(item.entry));
  } else if (header.kind == ItemKind::kHardLink) {
    ScopedUtf8Locale utf8;
    header.link_target = Utf16OrEmpty(archive_entry_hardlink_utf8(item.entry));
  }
  std::unique_ptr<ItemOutput> out = sink.Begin(header);
  if (!out) return;
  if (CopyData(archive, *out, block)) {
    out->Commit();
  } else {
    out->Fail("data error");
  }
}

/// Whether the archive file ends with its end block, read directly: libarchive meets the end of
/// the data after a whole item as if it were the end of the archive.
bool EndsWithEndBlock(File& file) {
  const std::optional<uint64_t> size = file.Size();
  if (!size) return false;
  const uint64_t count = std::min<uint64_t>(*size, kRarEndBlockMaxSize);
  std::string tail(count, '\0');
  if (!file.Seek(static_cast<int64_t>(*size - count), 0)) return false;
  if (file.Read(tail.data(), tail.size()) != static_cast<int64_t>(count)) return false;
  return EndsWithRarEndBlock(tail);
}

}  // namespace

void RarReader::Open(File file, const std::string&) {
  file_ = std::move(file);
}

bool RarReader::ExtractTo(ItemSink& sink) {
  if (!file_ || !file_.Seek(0, 0)) return false;
  ArchiveSource source{&file_};
  ArchiveHandle archive = OpenRar(source);
  if (!archive) return false;

  std::vector<unsigned char> block(kBlockSize);
  int failed_in_a_row = 0;
  for (;;) {
    const Item item = NextItem(archive.get());
    if (item.status == ARCHIVE_EOF) {
      if (!EndsWithEndBlock(file_)) sink.RecordArchiveFault("unexpected end of the archive");
      break;
    }
    if (item.status == ARCHIVE_FATAL) {
      sink.RecordArchiveFault("the archive is damaged");
      break;
    }
    if (item.status < ARCHIVE_WARN) {  // this header is lost; the next one may be readable
      if (failed_in_a_row++ == 0) sink.RecordArchiveFault("headers error");
      if (failed_in_a_row == kMaxFailedHeadersInARow) break;
      continue;
    }
    failed_in_a_row = 0;
    if (item.status == ARCHIVE_WARN) sink.RecordArchiveFault("headers error");
    ExtractItem(archive.get(), item, sink, block);
  }
  return true;
}

std::unique_ptr<ArchiveReader> NewRarReader() {
  return std::make_unique<RarReader>();
}

}  // namespace dorvane
