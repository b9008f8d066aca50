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

/// A file that the real tools made before the tests ran (tests/data/archives/tool_files.sh),
/// named "recipe/file".
std::filesystem::path ToolFile(const std::string& name);

/// Copies the tool-made files of a recipe (all but its src/ tree) into a directory.
void CopyToolFiles(const std::string& recipe, const std::filesystem::path& to);

/// What the engine's own command-line program says of an archive (7z on POSIX, the 7z.exe
/// beside the Windows library): its arguments, then the archive.
struct SevenZipRun {
  int status;
  std::string output;
};
SevenZipRun RunSevenZip(const std::vector<std::string>& args, const std::filesystem::path& archive);

/// A zip archive of stored (uncompressed) entries whose names are written byte for byte, with
/// the UTF-8 flag when utf8_flag is set: for names no zip tool would write.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries,
                      bool utf8_flag = false, const std::string& extra = "");

/// A zip archive of one stored entry "data" whose stored name (no UTF-8 flag) comes with an
/// Info-ZIP Unicode path field (0x7075) naming it unicode_name; the field's checksum is that of
/// the stored name when matching, else another.
std::string ZipWithUnicodePath(const std::string& stored_name, const std::string& unicode_name,
                               bool matching);

/// A gzip member of data (one stored deflate block) whose header stores name as the original
/// file name.
std::string GzipWithStoredName(const std::string& name, const std::string& data);

/// Item i of a tree spread over that many folders: "<folder><i % folders>/f<i>", as "d3/f11".
std::string SpreadItemName(const std::string& folder, int i, int folders);

/// An item's name as extraction errors show it: the Windows engine gives it with its own
/// separator.
std::string ShownItemName(std::string name);

/// A shell word, quoted.
std::string Quoted(const std::filesystem::path& path);

/// The system loader's words for a library file that is not there, as the engine's load error
/// quotes them.
std::string MissingLibraryCause();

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
