#include "archive/libarchive_reader.h"
#include "archive_file_extraction.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "library_fixture.h"
#include "platform/error.h"

namespace dorvane {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunTool;
using testing::TempDir;
using testing::WriteFile;

const fs::path kFixtures = fs::path(DORVANE_SOURCE_DIR) / "tests/data/rar";

// Every test runs under the C locale, the one a host that never calls setlocale has: names
// must come out right in it.
class RarReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { std::setlocale(LC_ALL, "C"); }

  testing::ExtractionReport Extract(const fs::path& archive, const fs::path& directory) {
    std::unique_ptr<ArchiveReader> reader = NewLibarchiveReader(dorvane::ArchiveFormat::kRar);
    return testing::ExtractArchiveFile(*reader, archive.string(), directory.string());
  }

  TempDir out;
};

/// Regular files below root by relative path, with their content; hard-linked files only when
/// asked, since bsdtar makes a hard link item into a second name of its target.
std::map<std::string, std::string> RegularFiles(const fs::path& root, bool with_hard_links) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.is_symlink()) continue;
    if (!with_hard_links && fs::hard_link_count(entry.path()) > 1) continue;
    files[fs::relative(entry.path(), root).string()] = ReadFile(entry.path());
  }
  return files;
}

/// Symbolic links below root by relative path, with their targets.
std::map<std::string, std::string> Symlinks(const fs::path& root) {
  std::map<std::string, std::string> links;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_symlink()) {
      links[entry.path().lexically_relative(root).string()] = fs::read_symlink(entry.path());
    }
  }
  return links;
}

TEST_F(RarReaderTest, EveryFixtureMatchesBsdtar) {
  for (const char* name :
       {"test_read_format_rar.rar", "test_read_format_rar5_stored.rar",
        "test_read_format_rar5_compressed.rar", "test_read_format_rar5_solid.rar",
        "test_read_format_rar5_unicode.rar", "Rar.rar", "Rar5.rar"}) {
    SCOPED_TRACE(name);
    const fs::path archive = kFixtures / name;
    TempDir ours;
    TempDir reference;
    const testing::ExtractionReport report = Extract(archive, ours.path());
    EXPECT_TRUE(report.opened);
    EXPECT_TRUE(report.complete);
    RunTool("cd '" + reference.path().string() + "' && LC_ALL=C.UTF-8 bsdtar -xf '" +
            archive.string() + "'");

    const auto expected = RegularFiles(reference.path(), false);
    const auto got = RegularFiles(ours.path(), true);
    ASSERT_FALSE(RegularFiles(reference.path(), true).empty());
    for (const auto& [path, content] : expected) {
      ASSERT_TRUE(got.count(path)) << path << " is missing";
      EXPECT_EQ(got.at(path), content) << path;
    }
    // Nothing beyond bsdtar's files, where hard-linked names may only be the link targets.
    for (const auto& [path, content] : got) {
      EXPECT_TRUE(fs::is_regular_file(reference.path() / path)) << path << " is extra";
    }
    EXPECT_EQ(Symlinks(ours.path()), Symlinks(reference.path()));
  }
}

TEST_F(RarReaderTest, LinksAreMadeInPlaceOfWhatIsThere) {
  // test_read_format_rar.rar holds testlink -> test.txt; a file in the link's place goes.
  WriteFile(out.path() / "testlink", "replaced");
  EXPECT_TRUE(Extract(kFixtures / "test_read_format_rar.rar", out.path()).complete);
  EXPECT_EQ(fs::read_symlink(out.path() / "testlink"), "test.txt");
  EXPECT_EQ(ReadFile(out.path() / "test.txt").size(), 20u);
  // Folder items make no folders of their own.
  EXPECT_FALSE(fs::exists(out.path() / "testemptydir"));

  // The unicode archive: one file, a hard link to it and a symbolic link to it.
  TempDir unicode;
  EXPECT_TRUE(Extract(kFixtures / "test_read_format_rar5_unicode.rar", unicode.path()).complete);
  size_t files = 0, links = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(unicode.path())) {
    if (entry.is_symlink()) ++links;
    if (entry.is_regular_file() && !entry.is_symlink()) {
      ++files;
      EXPECT_EQ(fs::hard_link_count(entry.path()), 2u) << entry.path();
    }
  }
  EXPECT_EQ(files, 2u);
  EXPECT_EQ(links, 1u);
}

TEST_F(RarReaderTest, NamesComeOutAsUtf8UnderTheCLocale) {
  const struct {
    const char* archive;
    const char* name;
  } cases[] = {
      {"test_read_format_rar5_unicode.rar",
       "\xF0\x9F\x91\x8B\xF0\x9F\x8C\x8E.txt"},              // waving hand, globe
      {"Rar.rar", "\xD1\x82\xD0\xB5\xD1\x81\xD1\x82.txt"},   // RAR4 UTF-16 name
      {"Rar5.rar", "\xD1\x82\xD0\xB5\xD1\x81\xD1\x82.txt"},  // RAR5 UTF-8 name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    TempDir dir;
    EXPECT_TRUE(Extract(kFixtures / c.archive, dir.path()).complete);
    EXPECT_TRUE(fs::is_regular_file(dir.path() / c.name));
    EXPECT_FALSE(ReadFile(dir.path() / c.name).empty());
  }
  // The process locale is left as it was.
  EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}

TEST_F(RarReaderTest, EncryptedItemsAreSkippedAndReportedIncomplete) {
  WriteFile(out.path() / "foo.txt", "mine");
  const testing::ExtractionReport report =
      Extract(kFixtures / "test_read_format_rar_encryption_data.rar", out.path());
  EXPECT_TRUE(report.opened);
  EXPECT_FALSE(report.complete);
  EXPECT_EQ(ReadFile(out.path() / "foo.txt"), "mine");
  EXPECT_FALSE(fs::exists(out.path() / "bar.txt"));
}

TEST_F(RarReaderTest, MissingOrForeignFilesExtractNothing) {
  TempDir inputs;
  WriteFile(inputs.path() / "not-rar.rar", "PK\x03\x04 this is no RAR archive");
  RunTool("cd '" + inputs.path().string() + "' && echo x > x.txt && zip -q a.zip x.txt");
  for (const char* name : {"missing.rar", "not-rar.rar", "a.zip"}) {
    SCOPED_TRACE(name);
    const testing::ExtractionReport report = Extract(inputs.path() / name, out.path());
    EXPECT_FALSE(report.opened);
    EXPECT_FALSE(report.complete);
  }
  EXPECT_TRUE(fs::is_empty(out.path()));
}

TEST_F(RarReaderTest, ItemThatCannotBeCreatedRaises) {
  // The output directory is a file: the first item cannot be created.
  WriteFile(out.path() / "file", "x");
  std::unique_ptr<ArchiveReader> reader = NewLibarchiveReader(dorvane::ArchiveFormat::kRar);
  EXPECT_THROW(testing::ExtractArchiveFile(
                   *reader, (kFixtures / "test_read_format_rar5_stored.rar").string(),
                   (out.path() / "file").string()),
               Error);
  EXPECT_EQ(ReadFile(out.path() / "file"), "x");
}

TEST_F(RarReaderTest, DamagedCopiesAreIncompleteAndNeverCrash) {
  TempDir inputs;
  const std::string stored = ReadFile(kFixtures / "test_read_format_rar5_stored.rar");
  const std::string solid = ReadFile(kFixtures / "test_read_format_rar5_solid.rar");
  const std::string rar4 = ReadFile(kFixtures / "Rar.rar");

  // Cuts inside an item and between two items, and a flipped bit in compressed data.
  std::string flipped = ReadFile(kFixtures / "test_read_format_rar5_compressed.rar");
  flipped[flipped.size() / 2] ^= 0x01;
  const struct {
    const char* name;
    std::string bytes;
  } damaged[] = {
      {"stored-cut.rar", stored.substr(0, stored.size() - 20)},
      {"stored-without-end-block.rar", stored.substr(0, stored.size() - 8)},
      {"solid-cut.rar", solid.substr(0, solid.size() / 2)},
      {"rar4-cut.rar", rar4.substr(0, rar4.size() / 3)},
      {"compressed-flipped.rar", flipped},
  };
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.name);
    WriteFile(inputs.path() / d.name, d.bytes);
    TempDir dir;
    const testing::ExtractionReport report = Extract(inputs.path() / d.name, dir.path());
    EXPECT_TRUE(report.opened);
    EXPECT_FALSE(report.complete);
  }

  // Every single-byte change of the small archives: no crash, no raise, nothing outside.
  for (const std::string* original : {&stored, &solid}) {
    for (size_t i = 0; i < original->size(); ++i) {
      std::string bytes = *original;
      bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
      WriteFile(inputs.path() / "sweep.rar", bytes);
      EXPECT_NO_THROW(Extract(inputs.path() / "sweep.rar", out.path())) << "byte " << i;
    }
  }
  // A damaged link target still leads nowhere outside.
  for (const auto& [path, target] : Symlinks(out.path())) {
    const fs::path resolved = (out.path() / path).parent_path() / target;
    EXPECT_TRUE(resolved.lexically_normal().string().starts_with(out.path().string()))
        << path << " -> " << target;
  }
}

}  // namespace
}  // namespace dorvane
