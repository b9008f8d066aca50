// Helpers of the archive tests: trees of files, and archives made with real tools.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "library_fixture.h"

namespace dorvane::testing {

/// Every entry below root: files map to their content, directories (with a trailing "/") to
/// empty text.
std::map<std::string, std::string> TreeOf(const std::filesystem::path& root);

/// The two-file tree most tests pack: x.txt ("x") and sub/y.txt ("y").
void MakeSampleTree(const std::filesystem::path& root);

/// An lzma86 file holding data: a filter byte (0: none), the LZMA properties, the size, the
/// raw LZMA stream, built from xz's .lzma output of the same data.
std::string Lzma86Of(const std::filesystem::path& scratch, const std::string& data);

/// A zip archive of stored (uncompressed) entries whose names are written byte for byte, with
/// the UTF-8 flag when utf8_flag is set: for names no zip tool would write.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries,
                      bool utf8_flag = false);

/// A gzip member of data whose header stores name as the original file name.
std::string GzipWithStoredName(const std::filesystem::path& scratch, const std::string& name,
                               const std::string& data);

/// A shell word, quoted.
std::string Quoted(const std::filesystem::path& path);

/// Extraction tests: the output directory "out" in the test's directory, zips written there
/// and shell commands run there.
class ExtractionTest : public LibraryTest {
 protected:
  using Tree = std::map<std::string, std::string>;
  std::string Out() const { return dir / "out"; }
  Tree OutTree() const { return TreeOf(dir.path() / "out"); }
  /// A stored zip of the files at archive (below the test's directory unless absolute).
  void Zip(const std::filesystem::path& archive, const Tree& files);
  void Sh(const std::string& command);
};

}  // namespace dorvane::testing
