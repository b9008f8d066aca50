// The engine's RAR codec: found in the Codecs folder beside the engine when it is there, and
// RAR read through the engine then, through libarchive when it is not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "archive/archive_factory.h"
#include "archive/archive_format.h"
#include "archive/fallback_reader.h"
#include "archive/sevenzip/engine_library.h"
#include "archive/sevenzip/engine_reader.h"
#include "archive_file_extraction.h"
#include "library_fixture.h"
#include "own_process.h"

namespace dorvane {
namespace {

namespace fs = std::filesystem;

// Each case of the table at the end runs this program again (these tests and the volume set
// tests) with an engine of its own (DORVANE_7Z_LIBRARY), and says whether a RAR codec is
// beside it.
bool CodecExpected() {
  const char* expected = std::getenv("DORVANE_TEST_RAR_CODEC");
  return expected != nullptr && std::string(expected) == "1";
}

TEST(EngineCodecsTest, RarDecodingFollowsTheCodecsFolder) {
  const std::shared_ptr<sevenzip::EngineLibrary> engine = sevenzip::EngineLibrary::Load();
  EXPECT_EQ(engine->decodes_rar(), CodecExpected());
  // While it lives, every reader shares it.
  EXPECT_EQ(sevenzip::EngineLibrary::Load(), engine);
}

TEST(EngineCodecsTest, RarGoesToTheEngineOnlyWhenItDecodesRar) {
  const std::unique_ptr<ArchiveReader> reader = NewArchiveReader(ArchiveFormat::kRar);
  const auto* readers = dynamic_cast<FallbackReader*>(reader.get());
  ASSERT_NE(readers, nullptr);  // RAR has a second reader either way
  const bool through_engine = dynamic_cast<sevenzip::EngineReader*>(&readers->first()) != nullptr;
  EXPECT_EQ(through_engine, CodecExpected());

  // Either way a compressed RAR5 and a RAR 2.9 archive come out whole.
  for (const char* name : {"Rar5.rar", "Rar.rar"}) {
    SCOPED_TRACE(name);
    testing::TempDir out;
    const std::unique_ptr<ArchiveReader> rar = NewArchiveReader(ArchiveFormat::kRar);
    const testing::ExtractionReport report = testing::ExtractArchiveFile(
        *rar, std::string(DORVANE_SOURCE_DIR) + "/tests/data/rar/" + name, out.path().string());
    EXPECT_TRUE(report.opened);
    EXPECT_TRUE(report.complete);
    EXPECT_EQ(fs::file_size(out.path() / "exe" / "test.exe"), 45056u);
  }
}

TEST(EngineCodecsTest, EncryptedItemsAreSkippedWithoutAPassword) {
  testing::TempDir out;
  testing::WriteFile(out.path() / "foo.txt", "mine");
  const std::unique_ptr<ArchiveReader> rar = NewArchiveReader(ArchiveFormat::kRar);
  const testing::ExtractionReport report = testing::ExtractArchiveFile(
      *rar,
      std::string(DORVANE_SOURCE_DIR) + "/tests/data/rar/test_read_format_rar_encryption_data.rar",
      out.path().string());
  EXPECT_TRUE(report.opened);
  EXPECT_FALSE(report.complete);
  EXPECT_EQ(testing::ReadFile(out.path() / "foo.txt"), "mine");
  EXPECT_FALSE(fs::exists(out.path() / "bar.txt"));
}

using testing::OwnProcessCase;
using testing::OwnProcessTest;

OwnProcessCase EngineCase(const char* name, const char* engine, const char* codec) {
  return {name,
          "-*/OwnProcessTest.*",
          {{"DORVANE_7Z_LIBRARY", engine}, {"DORVANE_TEST_RAR_CODEC", codec}}};
}

INSTANTIATE_TEST_SUITE_P(Engine, OwnProcessTest,
                         ::testing::Values(EngineCase("with_codec", DORVANE_TEST_ENGINE, "1"),
                                           EngineCase("without_codec",
                                                      DORVANE_ENGINE_WITHOUT_CODECS, "0")),
                         testing::OwnProcessCaseName);

}  // namespace
}  // namespace dorvane
