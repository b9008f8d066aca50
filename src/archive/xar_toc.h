// A xar's table of contents, looked through before libarchive reads it: libarchive's xar
// reader chains the files of a hard link through the files themselves, and a file linked
// twice makes that chain a ring it walks for ever.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace dorvane {

/// Where a xar's table of contents lies: zlib-compressed, right after the header.
struct XarTocPlace {
  uint64_t offset = 0;
  uint64_t compressed_size = 0;
  uint64_t size = 0;  // decompressed, as the header gives it
};

/// The header's size of a xar: its fixed part.
inline constexpr size_t kXarHeaderSize = 28;

/// The place of the table of contents from the first bytes of a file, or nothing when they
/// are no xar header.
std::optional<XarTocPlace> XarTocPlaceOf(std::string_view head);

/// Reads the table's XML as it is decompressed, a piece at a time, and finds what would make
/// libarchive's reader go round: a file element whose type elements give a link more than
/// once. It also turns down what it cannot read as libarchive's XML parser would (another
/// encoding than UTF-8, entity declarations), since a ring could hide there.
class XarTocScanner {
 public:
  /// Why a table is turned down.
  struct Fault {
    std::string reason;
    bool loops = false;  // a ring, not only text this scan cannot read
  };

  void Feed(std::string_view text);
  /// What turned the text fed so far down, if anything.
  const std::optional<Fault>& fault() const { return fault_; }

 private:
  void Markup(std::string_view markup);
  void StartElement(std::string_view markup);
  void EndElement();

  struct Element {
    bool file = false;  // a file element
    int links = 0;      // the link attributes of its type elements
  };
  // The text of an unfinished piece of markup, and what ends it.
  std::string pending_;
  std::string_view closing_;
  char quote_ = '\0';  // the quote a tag's attribute value is open in
  bool in_markup_ = false;
  bool started_ = false;  // past the byte-order mark and leading blanks
  std::vector<Element> open_;
  std::optional<Fault> fault_;
};

/// What would make libarchive go round in the xar file's table of contents, or nothing when it
/// holds no such thing. A table that cannot be read is left to libarchive, which then fails on
/// it.
std::optional<XarTocScanner::Fault> XarTocFault(File& file);

}  // namespace dorvane
