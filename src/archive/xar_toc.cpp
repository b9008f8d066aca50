#include "archive/xar_toc.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>

namespace dorvane {
namespace {

// What libarchive is given per read of a table.
constexpr size_t kTocBlockSize = 64 << 10;
// Blocks of no data in a row that end the look through a table.
constexpr int kMaxEmptyBlocks = 1024;

// libxml2 refuses a single text or attribute longer than 10,000,000 bytes; a longer piece of
// markup is no table libarchive reads.
constexpr size_t kMaxMarkup = 16 << 20;

constexpr std::string_view kComment = "!--";
constexpr std::string_view kCdata = "![CDATA[";

uint64_t BigEndian(std::string_view bytes, size_t at, size_t count) {
  uint64_t value = 0;
  for (size_t i = 0; i < count; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/// The part of a qualified name after its prefix: libarchive matches local names.
std::string_view LocalName(std::string_view name) {
  const size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

/// The names of the attributes of a start tag's text after its name; they stop where the
/// text is no attribute list (the XML parser then refuses the whole table).
std::vector<std::string_view> AttributeNames(std::string_view rest) {
  std::vector<std::string_view> names;
  size_t i = 0;
  const auto skip_blanks = [&] {
    while (i < rest.size() && IsBlank(rest[i])) ++i;
  };
  for (;;) {
    skip_blanks();
    const size_t start = i;
    while (i < rest.size() && !IsBlank(rest[i]) && rest[i] != '=') ++i;
    if (i == start) return names;
    const std::string_view name = rest.substr(start, i - start);
    skip_blanks();
    if (i == rest.size() || rest[i] != '=') return names;
    ++i;
    skip_blanks();
    if (i == rest.size() || (rest[i] != '"' && rest[i] != '\'')) return names;
    const size_t end = rest.find(rest[i], i + 1);
    if (end == std::string_view::npos) return names;
    names.push_back(name);
    i = end + 1;
  }
}

}  // namespace

std::optional<XarTocPlace> XarTocPlaceOf(std::string_view head) {
  if (head.size() < kXarHeaderSize || head.substr(0, 4) != "xar!") return std::nullopt;
  const uint64_t header_size = BigEndian(head, 4, 2);
  if (header_size < kXarHeaderSize) return std::nullopt;
  return XarTocPlace{header_size, BigEndian(head, 8, 8), BigEndian(head, 16, 8)};
}

void XarTocScanner::Feed(std::string_view text) {
  for (size_t i = 0; i < text.size() && !fault_; ++i) {
    const char c = text[i];
    // UTF-16 or UCS-4 text would pass this scan unread while the XML parser reads it.
    if (c == '\0') {
      fault_ = Fault{"the table of contents is no UTF-8 text"};
      return;
    }
    if (!in_markup_) {
      if (!started_) {
        // A UTF-8 byte-order mark and blanks may come first; then markup must.
        if (IsBlank(c) || c == '\xEF' || c == '\xBB' || c == '\xBF') continue;
        if (c != '<') {
          fault_ = Fault{"the table of contents is no UTF-8 text"};
          return;
        }
        started_ = true;
      }
      if (c == '<') {
        in_markup_ = true;
        pending_.clear();
        closing_ = {};
        quote_ = '\0';
      }
      continue;
    }
    pending_ += c;
    if (pending_.size() > kMaxMarkup) {
      fault_ = Fault{"the table of contents holds a piece of markup too long to read"};
      return;
    }
    if (closing_.empty()) {
      if (pending_[0] == '?') {
        closing_ = "?>";
      } else if (pending_[0] != '!') {
        closing_ = ">";
      } else if (pending_.starts_with(kComment)) {
        closing_ = "-->";
      } else if (pending_.starts_with(kCdata)) {
        closing_ = "]]>";
      } else if (!kComment.starts_with(pending_) && !kCdata.starts_with(pending_)) {
        closing_ = ">";  // a declaration
      }
      if (closing_ != ">") continue;
    }
    if (closing_ == ">") {
      // Tags and declarations end at a ">" outside quotes.
      if (quote_ != '\0') {
        if (c == quote_) quote_ = '\0';
        continue;
      }
      if (c == '"' || c == '\'') {
        quote_ = c;
        continue;
      }
      if (c == '[' && pending_[0] == '!') {
        // A document type of its own may declare entities, which this scan does not expand.
        fault_ = Fault{"the table of contents declares a document type of its own"};
        return;
      }
      if (c != '>') continue;
      pending_.pop_back();
      in_markup_ = false;
      if (!pending_.empty() && pending_[0] != '!') Markup(pending_);
      continue;
    }
    const size_t opening = closing_ == "?>"    ? 1
                           : closing_ == "-->" ? kComment.size()
                                               : kCdata.size();
    if (pending_.size() >= opening + closing_.size() && pending_.ends_with(closing_)) {
      in_markup_ = false;  // a comment, character data or a processing instruction
    }
  }
}

void XarTocScanner::Markup(std::string_view markup) {
  if (markup.starts_with('/')) {
    EndElement();
  } else {
    StartElement(markup);
  }
}

void XarTocScanner::StartElement(std::string_view markup) {
  const bool empty = markup.ends_with('/');
  if (empty) markup.remove_suffix(1);
  size_t name_end = 0;
  while (name_end < markup.size() && !IsBlank(markup[name_end])) ++name_end;
  const std::string_view name = LocalName(markup.substr(0, name_end));
  if (name == "type" && !open_.empty() && open_.back().file) {
    for (const std::string_view attribute : AttributeNames(markup.substr(name_end))) {
      if (LocalName(attribute) == "link" && ++open_.back().links > 1) {
        fault_ = Fault{"the table of contents loops: a file in it is linked more than once", true};
        return;
      }
    }
  }
  if (!empty) open_.push_back({name == "file", 0});
}

void XarTocScanner::EndElement() {
  if (!open_.empty()) open_.pop_back();
}

namespace {

/// A xar's table of contents as libarchive's gzip filter reads it: its zlib stream is a deflate
/// stream between a 2-byte header and a checksum, which a gzip header and a trailer (never
/// checked) frame just as well.
struct TocSource {
  File* file = nullptr;
  XarTocPlace place;
  uint64_t offset = 0;  // in the framed stream
  std::vector<unsigned char> buffer = std::vector<unsigned char>(kTocBlockSize);
};

la_ssize_t ReadToc(struct archive*, void* data, const void** block) {
  constexpr unsigned char kGzipHeader[] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 0xFF};
  constexpr uint64_t kZlibHeader = 2;
  constexpr uint64_t kTrailer = 8;
  auto* source = static_cast<TocSource*>(data);
  const uint64_t deflated = source->place.compressed_size - kZlibHeader;
  const uint64_t total = sizeof kGzipHeader + deflated + kTrailer;
  uint64_t count = 0;
  if (source->offset < sizeof kGzipHeader) {
    count = sizeof kGzipHeader - source->offset;
    std::copy_n(kGzipHeader + source->offset, count, source->buffer.begin());
  } else if (source->offset < sizeof kGzipHeader + deflated) {
    const uint64_t at = source->offset - sizeof kGzipHeader;
    const int64_t got =
        source->file->ReadAt(source->buffer.data(),
                             static_cast<size_t>(std::min<uint64_t>(kTocBlockSize, deflated - at)),
                             source->place.offset + kZlibHeader + at);
    if (got <= 0) return got < 0 ? ARCHIVE_FATAL : 0;
    count = static_cast<uint64_t>(got);
  } else if (source->offset < total) {
    count = total - source->offset;
    std::fill_n(source->buffer.begin(), count, 0);
  }
  source->offset += count;
  *block = source->buffer.data();
  return static_cast<la_ssize_t>(count);
}

}  // namespace

std::optional<XarTocScanner::Fault> XarTocFault(File& file) {
  std::string head(kXarHeaderSize, '\0');
  if (file.ReadAt(head.data(), head.size(), 0) != static_cast<int64_t>(head.size())) {
    return std::nullopt;
  }
  const std::optional<XarTocPlace> place = XarTocPlaceOf(head);
  // A zlib stream: deflate (method 8) and no preset dictionary, which libarchive is not given.
  unsigned char zlib[2] = {0, 0};
  const std::optional<uint64_t> size = file.Size();
  if (!place || !size || place->offset > *size || place->compressed_size < 2 ||
      file.ReadAt(zlib, 2, place->offset) != 2 || (zlib[0] & 0x0F) != 8 || (zlib[1] & 0x20) != 0) {
    return std::nullopt;
  }
  // libarchive decompresses the table until it has its plain size, whatever size the header
  // gives the compressed table: only what the file holds of it is read.
  TocSource source{&file, *place};
  source.place.compressed_size = std::min(place->compressed_size, *size - place->offset);
  const std::unique_ptr<struct archive, decltype(&archive_read_free)> archive(archive_read_new(),
                                                                              archive_read_free);
  struct archive_entry* entry = nullptr;
  if (!archive || archive_read_support_filter_gzip(archive.get()) != ARCHIVE_OK ||
      archive_read_support_format_raw(archive.get()) != ARCHIVE_OK ||
      archive_read_open(archive.get(), &source, nullptr, ReadToc, nullptr) != ARCHIVE_OK ||
      archive_read_next_header(archive.get(), &entry) != ARCHIVE_OK) {
    return std::nullopt;
  }
  XarTocScanner scanner;
  // libarchive reads no more of the table than its header gives.
  uint64_t scanned = 0;
  for (int empty = 0; !scanner.fault() && scanned < place->size && empty < kMaxEmptyBlocks;) {
    const void* block = nullptr;
    size_t count = 0;
    la_int64_t offset = 0;
    if (archive_read_data_block(archive.get(), &block, &count, &offset) != ARCHIVE_OK) break;
    empty = count == 0 ? empty + 1 : 0;
    count = static_cast<size_t>(std::min<uint64_t>(count, place->size - scanned));
    scanner.Feed(std::string_view(static_cast<const char*>(block), count));
    scanned += count;
  }
  return scanner.fault();
}

}  // namespace dorvane
