#include "archive/xar_toc.h"

namespace dorvane {
namespace {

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

}  // namespace dorvane
