// Every row of the format table extracts archives made by the real tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "archive_test_util.h"
#include "library_fixture.h"

namespace dorvane::testing {
namespace {

using Tree = std::map<std::string, std::string>;

struct FormatCase {
  const char* name;     // also the recipe that made it (tests/data/archives/tool_files.sh)
  const char* archive;  // the file it made
  Tree expected;        // entries the output must hold (formats may add their own)
};

const Tree kSample{{"x.txt", "x"}, {"sub/y.txt", "y"}};
const Tree kSingle{{"data", "x"}};

const FormatCase kCases[] = {
    {"zip", "a.zip", kSample},
    {"jar_upper", "a.JAR", kSample},
    {"sevenzip", "a.7z", kSample},
    {"sevenzip_bcj2_solid", "a.7z", kSample},
    {"tar", "a.tar", kSample},
    {"tgz", "a.tgz", kSample},
    {"tar_gz_with_stored_name", "a.tar.gz", kSample},
    // A compressed tar is a tar whatever name the stream stores.
    {"tgz_storing_a_name_without_tar", "a.tgz", kSample},
    {"gz_of_a_tar", "a.gz", kSample},
    {"bz2_of_a_tar", "a.bz2", kSample},
    {"Z_of_a_tar", "a.Z", kSample},
    {"lzma_of_a_tar", "a.lzma", kSample},
    {"gzip_without_name", "data.gz", kSingle},
    {"gzip_stored_name", "data.gz", {{"stored.txt", "x"}}},
    {"bzip2", "data.bz2", kSingle},
    {"tbz2", "a.tbz2", kSample},
    {"lzma", "data.lzma", kSingle},
    {"compress", "data.Z", kSingle},
    {"taz", "a.taz", kSample},
    {"arj", "a.arj", kSample},
    {"lzh", "a.lzh", kSample},
    {"cab", "a.cab", kSample},
    {"iso9660", "a.iso", kSample},
    {"iso_joliet_rock_ridge", "a.iso", kSample},
    {"xar", "a.xar", kSample},
    {"msi_with_embedded_cab", "a.msi", kSample},
};

class ExtractFormatTest : public LibraryTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ExtractFormatTest, ExtractsTheItems) {
  const FormatCase& format = GetParam();
  std::filesystem::copy_file(ToolFile(std::string(format.name) + "/" + format.archive),
                             dir.path() / format.archive);
  const auto out = dir.path() / "out";
  ASSERT_TRUE(Call("ExtractArc", {dir / format.archive, out.string()}).ok);
  const Tree tree = TreeOf(out);
  for (const auto& [path, content] : format.expected) {
    ASSERT_TRUE(tree.count(path)) << path << " missing from " << format.name;
    EXPECT_EQ(tree.at(path), content) << path;
  }
  for (const auto& [path, content] : tree) {
    EXPECT_FALSE(path.ends_with(".tar")) << "nested tar left: " << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, ExtractFormatTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExtractFormatTest, Lzma86ReadsThroughItsOwnFormat) {
  std::filesystem::copy_file(ToolFile("lzma86/data.lzma86"), dir.path() / "data.lzma86");
  ASSERT_TRUE(Call("ExtractArc", {dir / "data.lzma86", dir / "out"}).ok);
  EXPECT_EQ(ReadFile(dir.path() / "out" / "data"), "lzma86 content");
}

#if !defined(_WIN32)
// libarchive reads RPM on POSIX, as bsdtar gives it: the package's files.
TEST_F(ExtractFormatTest, RpmGivesThePackagesFiles) {
  std::filesystem::copy_file(ToolFile("rpm/a.rpm"), dir.path() / "a.rpm");
  ASSERT_TRUE(Call("ExtractArc", {dir / "a.rpm", dir / "out"}).ok);
  EXPECT_EQ(TreeOf(dir.path() / "out"), (Tree{{"opt/", ""}, {"opt/r.txt", "rpmdata"}}));
}
#else
// The engine reads RPM on Windows: the payload, a nested gzip of a cpio.
TEST_F(ExtractFormatTest, RpmGivesItsPayloadExpandedToTheCpioArchive) {
  std::filesystem::copy_file(ToolFile("rpm/a.rpm"), dir.path() / "a.rpm");
  ASSERT_TRUE(Call("ExtractArc", {dir / "a.rpm", dir / "out"}).ok);
  // The payload name.cpio.gz is a nested gzip; the cpio inside is not a format of the table.
  const std::string cpio = ReadFile(dir.path() / "out" / "dvtest-1-1.noarch.cpio");
  EXPECT_NE(cpio.find("rpmdata"), std::string::npos);
  EXPECT_EQ(TreeOf(dir.path() / "out").size(), 1u);
}
#endif

TEST_F(ExtractFormatTest, SingleStreamNamesTakeTheTarReplacement) {
  CopyToolFiles("single_streams", dir.path());
  for (const char* name : {"one.tpz", "two.tbz", "three.TAZ"}) {
    SCOPED_TRACE(name);
    TempDir out;
    // The .tar the name gives is found again, fails to open as tar and is kept.
    const std::string expected = std::string(name).substr(0, std::string(name).find('.')) + ".tar";
    EXPECT_EQ(Call("ExtractArc", {dir / name, out.path().string()}).error,
              host::Utf16("Archive \"" + dir / name + "\" was not fully extracted: kept nested " +
                          "archive " + expected + ": cannot open the file as an archive"));
    EXPECT_EQ(TreeOf(out.path()), (Tree{{expected, "data"}}));
  }
}

// A zip whose deflated items are followed by stray bytes counted in their packed size: the
// items whose data is whole and checks are written; one whose checksum fails is not.
TEST_F(ExtractFormatTest, ItemsFollowedByStrayBytesAreWrittenWhereTheirDataChecks) {
  std::filesystem::copy_file(ToolFile("stray_bytes/a.zip"), dir.path() / "a.zip");
  const auto outcome = Call("ExtractArc", {dir / "a.zip", dir / "out"});
  EXPECT_EQ(outcome.error, host::Utf16("Archive \"" + dir / "a.zip" +
                                       "\" was not fully extracted: bad.txt: CRC error"));
  EXPECT_EQ(TreeOf(dir.path() / "out"),
            (Tree{{"a.txt", "first item\n"}, {"sub/", ""}, {"sub/b.txt", [] {
                                                              std::string text;
                                                              for (int i = 0; i < 20; ++i)
                                                                text += "second item\n";
                                                              return text;
                                                            }()}}));
}

// A 7z item stored without a name is named after its archive, without the extension, and
// takes that place as any item does: over a file standing there, and as an item of a nested
// archive (whose items go to the output directory).
TEST_F(ExtractFormatTest, AnItemWithoutANameIsNamedAfterItsArchive) {
  const std::filesystem::path nameless = ToolFile("nameless_7z/bla-nonames.7z");
  std::filesystem::copy_file(nameless, dir.path() / "bla-nonames.7z");
  WriteFile(dir.path() / "out" / "bla-nonames", "old");
  auto outcome = Call("ExtractArc", {dir / "bla-nonames.7z", dir / "out"});
  EXPECT_TRUE(outcome.ok) << host::Utf8(outcome.error);
  EXPECT_EQ(TreeOf(dir.path() / "out"), (Tree{{"bla-nonames", "x"}}));

  WriteFile(dir.path() / "top.zip", StoredZip({{"in/bla-nonames.7z", ReadFile(nameless)}}));
  outcome = Call("ExtractArc", {dir / "top.zip", dir / "out2"});
  EXPECT_TRUE(outcome.ok) << host::Utf8(outcome.error);
  EXPECT_EQ(TreeOf(dir.path() / "out2"), (Tree{{"bla-nonames", "x"}, {"in/", ""}}));
}

}  // namespace
}  // namespace dorvane::testing

namespace dorvane::testing {
namespace {

class ExtractRarTest : public LibraryTest, public ::testing::WithParamInterface<const char*> {};

// RAR files cannot be made here: the fixtures (tests/data/rar, see its README) are compared
// with what bsdtar extracted from them before the tests ran, symbolic links and empty folders
// aside (the reference keeps none; Windows makes none).
TEST_P(ExtractRarTest, ExtractsLikeBsdtar) {
  const std::string fixture = std::string(DORVANE_SOURCE_DIR) + "/tests/data/rar/" + GetParam();
  std::filesystem::copy_file(fixture, dir.path() / "a.rar");
  const auto reference = ToolFile(std::string("rar_reference/") + GetParam());
  std::map<std::string, std::string> expected;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(reference)) {
    if (!entry.is_regular_file() || entry.is_symlink()) continue;
    expected[GenericUtf8Text(std::filesystem::relative(entry.path(), reference))] =
        ReadFile(entry.path());
  }
  const auto outcome = Call("ExtractArc", {dir / "a.rar", dir / "out"});
#ifndef _WIN32
  EXPECT_TRUE(outcome.ok) << host::Utf8(outcome.error);
#endif
  std::map<std::string, std::string> got;
  for (const auto& [path, content] : TreeOf(dir.path() / "out")) {
    if (!path.ends_with("/") && !path.ends_with("@")) got[path] = content;
  }
  EXPECT_FALSE(got.empty());
  EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ExtractRarTest,
                         ::testing::Values("Rar.rar", "Rar5.rar", "test_read_format_rar.rar",
                                           "test_read_format_rar5_compressed.rar",
                                           "test_read_format_rar5_solid.rar",
                                           "test_read_format_rar5_stored.rar",
                                           "test_read_format_rar5_unicode.rar"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // The fixture's file name without ".rar", as a test name.
                           std::string name(info.param);
                           name.erase(name.rfind('.'));
                           return name;
                         });

// Each run says whether the engine it loads decodes RAR; the Windows engine always does.
bool EngineDecodesRar() {
  const char* codec = std::getenv("DORVANE_TEST_RAR_CODEC");
  return codec == nullptr || std::string(codec) != "0";
}

// RAR 2.0 compression (unpack version 20, tests/data/archives/make_rar20.py): the engine's
// RAR codec decodes it; libarchive, the reader without it, cannot, and the host hears so.
TEST_F(ExtractRarTest, Rar20CompressedItemNeedsTheCodec) {
  std::filesystem::copy_file(ToolFile("rar20/rar20.rar"), dir.path() / "a.rar");
  const std::string archive = ReadFile(dir.path() / "a.rar");
  const auto out = dir.path() / "out";
  const auto outcome = Call("ExtractArc", {dir / "a.rar", out.string()});
  if (EngineDecodesRar()) {
    ASSERT_TRUE(outcome.ok) << host::Utf8(outcome.error);
    EXPECT_EQ(TreeOf(out), (Tree{{"rar20.txt", ReadFile(ToolFile("rar20/rar20.txt"))}}));
    return;
  }
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(host::Utf8(outcome.error),
            "Archive \"" + dir / "a.rar" + "\" was not fully extracted: rar20.txt: data error");
  EXPECT_EQ(TreeOf(out), Tree{});
  EXPECT_EQ(ReadFile(dir.path() / "a.rar"), archive);
}

}  // namespace
}  // namespace dorvane::testing
