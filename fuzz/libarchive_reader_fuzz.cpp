// Bytes taken as an archive of a row read through libarchive (the first byte picks it),
// extracted into a fresh directory, or as a xar's table of contents scanned in pieces. Beyond
// crashes it catches writes outside the output directory (the work directory may only ever
// hold the input file and the output), a table whose scan depends on where its pieces end,
// and, run with -timeout, a reading that goes round: every call must end.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "archive/libarchive_reader.h"
#include "archive/xar_toc.h"
#include "archive_file_extraction.h"
#include "platform/error.h"
#include "work_directory.h"

namespace {

namespace fs = std::filesystem;

struct Row {
  dorvane::ArchiveFormat format;
  const char* extension;
};
constexpr Row kRows[] = {{dorvane::ArchiveFormat::kIso, ".iso"},
                         {dorvane::ArchiveFormat::kLzh, ".lzh"},
                         {dorvane::ArchiveFormat::kXar, ".xar"},
                         {dorvane::ArchiveFormat::kRpm, ".rpm"},
                         {dorvane::ArchiveFormat::kTar, ".tar"}};

/// The text fed in pieces whose sizes the first byte sets; aborts when that finds another
/// fault than the text fed whole: a ring must be found wherever the pieces end.
void ScanToc(std::string_view text) {
  if (text.empty()) return;
  const size_t piece = 1 + static_cast<unsigned char>(text[0]) % 64;
  text.remove_prefix(1);
  dorvane::XarTocScanner whole;
  whole.Feed(text);
  dorvane::XarTocScanner pieces;
  for (size_t at = 0; at < text.size() && !pieces.fault(); at += piece) {
    pieces.Feed(text.substr(at, piece));
  }
  if (whole.fault().has_value() != pieces.fault().has_value() ||
      (whole.fault() && whole.fault()->reason != pieces.fault()->reason)) {
    std::abort();
  }
}

void Extract(const Row& row, const uint8_t* data, size_t size) {
  static dorvane::fuzz::WorkDirectory work("dorvane-libarchive-fuzz-");
  const fs::path input = work.FreshInput(std::string("input") + row.extension, data, size);
  try {
    std::unique_ptr<dorvane::ArchiveReader> reader = dorvane::NewLibarchiveReader(row.format);
    dorvane::testing::ExtractArchiveFile(*reader, input.string(), work.output().string());
  } catch (const dorvane::Error&) {
    // A file that cannot be created (a name too long, a part that is a file) is an error.
  }
  work.CheckNothingBeside(input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t pick = data[0] % (std::size(kRows) + 1);
  if (pick == std::size(kRows)) {
    ScanToc(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  } else {
    Extract(kRows[pick], data + 1, size - 1);
  }
  return 0;
}
