// Every row of the format table extracts archives made by the real tools.
#include <gtest/gtest.h>

#include "archive_test_util.h"
#include "library_fixture.h"

namespace dorvane::testing {
namespace {

using Tree = std::map<std::string, std::string>;

struct FormatCase {
  const char* name;
  const char* archive;  // made in the test directory, beside src/ (x.txt, sub/y.txt)
  const char* command;  // run in the test directory
  Tree expected;        // entries the output must hold (formats may add their own)
};

const Tree kSample{{"x.txt", "x"}, {"sub/y.txt", "y"}};
const Tree kSingle{{"data", "x"}};

const char kRpmSpec[] =
    "Name: dvtest\nVersion: 1\nRelease: 1\nSummary: t\nLicense: MIT\nBuildArch: noarch\n"
    "%description\nt\n%install\nmkdir -p %{buildroot}/opt\n"
    "printf rpmdata > %{buildroot}/opt/r.txt\n%files\n/opt/r.txt\n";

const FormatCase kCases[] = {
    {"zip", "a.zip", "cd src && zip -qr ../a.zip .", kSample},
    {"jar_upper", "a.JAR", "cd src && zip -qr ../a.JAR .", kSample},
    {"sevenzip", "a.7z", "cd src && 7z a -bd ../a.7z . >/dev/null", kSample},
    {"sevenzip_bcj2_solid", "a.7z",
     "cd src && 7z a -bd -m0=BCJ2 -m1=LZMA -m2=LZMA -m3=LZMA "
     "-mb0:1 -mb0s1:2 -mb0s2:3 ../a.7z . >/dev/null",
     kSample},
    {"tar", "a.tar", "tar -cf a.tar -C src .", kSample},
    {"tgz", "a.tgz", "tar -czf a.tgz -C src .", kSample},
    {"tar_gz_with_stored_name", "a.tar.gz", "tar -cf a.tar -C src . && gzip a.tar", kSample},
    {"gzip_without_name", "data.gz", "gzip -n -c src/x.txt > data.gz", kSingle},
    {"gzip_stored_name",
     "data.gz",
     "cp src/x.txt stored.txt && gzip -c stored.txt > data.gz",
     {{"stored.txt", "x"}}},
    {"bzip2", "data.bz2", "bzip2 -c src/x.txt > data.bz2", kSingle},
    {"tbz2", "a.tbz2", "tar -cjf a.tbz2 -C src .", kSample},
    {"lzma", "data.lzma", "xz --format=lzma -c src/x.txt > data.lzma", kSingle},
    {"compress", "data.Z", "compress -c src/x.txt > data.Z", kSingle},
    {"taz", "a.taz", "tar -cf - -C src . | compress -c > a.taz", kSample},
    {"arj", "a.arj", "cd src && arj a -r ../a.arj x.txt sub/y.txt >/dev/null", kSample},
    {"lzh", "a.lzh", "cd src && lha aq ../a.lzh x.txt sub/y.txt", kSample},
    {"cab", "a.cab", "cd src && gcab -c ../a.cab x.txt sub/y.txt", kSample},
    {"iso9660", "a.iso", "xorriso -as mkisofs -quiet -o a.iso src 2>/dev/null", kSample},
    {"iso_joliet_rock_ridge", "a.iso", "xorriso -as mkisofs -quiet -J -R -o a.iso src 2>/dev/null",
     kSample},
    {"xar", "a.xar", "cd src && bsdtar --format xar -cf ../a.xar x.txt sub", kSample},
    {"msi_with_embedded_cab", "a.msi",
     "cd src && gcab -c ../p.cab x.txt sub/y.txt && cd .. && msibuild a.msi -s t && "
     "msibuild a.msi -a product.cab p.cab",
     kSample},
};

class ExtractFormatTest : public LibraryTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ExtractFormatTest, ExtractsTheItems) {
  const FormatCase& format = GetParam();
  MakeSampleTree(dir.path() / "src");
  RunTool("cd " + Quoted(dir.path()) + " && " + format.command);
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
  WriteFile(dir.path() / "data.lzma86", Lzma86Of(dir.path(), "lzma86 content"));
  ASSERT_TRUE(Call("ExtractArc", {dir / "data.lzma86", dir / "out"}).ok);
  EXPECT_EQ(ReadFile(dir.path() / "out" / "data"), "lzma86 content");
}

TEST_F(ExtractFormatTest, RpmGivesItsPayloadExpandedToTheCpioArchive) {
  WriteFile(dir.path() / "t.spec", kRpmSpec);
  RunTool("cd " + Quoted(dir.path()) + " && rpmbuild -bb --quiet --define \"_topdir $PWD/rpm\" " +
          "--define '_binary_payload w9.gzdio' t.spec >/dev/null 2>&1 && " +
          "cp rpm/RPMS/noarch/dvtest-1-1.noarch.rpm a.rpm");
  ASSERT_TRUE(Call("ExtractArc", {dir / "a.rpm", dir / "out"}).ok);
  // The payload name.cpio.gz is a nested gzip; the cpio inside is not a format of the table.
  const std::string cpio = ReadFile(dir.path() / "out" / "dvtest-1-1.noarch.cpio");
  EXPECT_NE(cpio.find("rpmdata"), std::string::npos);
  EXPECT_EQ(TreeOf(dir.path() / "out").size(), 1u);
}

TEST_F(ExtractFormatTest, SingleStreamNamesTakeTheTarReplacement) {
  RunTool("cd " + Quoted(dir.path()) + " && printf data > f && gzip -n -c f > one.tpz && " +
          "bzip2 -c f > two.tbz && compress -c f > three.TAZ");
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

}  // namespace
}  // namespace dorvane::testing

namespace dorvane::testing {
namespace {

class ExtractRarTest : public LibraryTest, public ::testing::WithParamInterface<const char*> {};

// RAR files cannot be made here: the fixtures (tests/data/rar, see its README) are compared
// with what bsdtar extracts from them.
TEST_P(ExtractRarTest, ExtractsLikeBsdtar) {
  const std::string fixture = std::string(DORVANE_SOURCE_DIR) + "/tests/data/rar/" + GetParam();
  std::filesystem::copy_file(fixture, dir.path() / "a.rar");
  RunTool("mkdir -p " + Quoted(dir.path() / "ref") + " && bsdtar -xf " + Quoted(fixture) + " -C " +
          Quoted(dir.path() / "ref") + " 2>/dev/null; true");
  ASSERT_TRUE(Call("ExtractArc", {dir / "a.rar", dir / "out"}).ok);
  // Every file and link as bsdtar makes them; empty folders aside, which folder items do not
  // make here.
  const auto without_folders = [](std::map<std::string, std::string> tree) {
    std::erase_if(tree, [](const auto& entry) { return entry.first.ends_with("/"); });
    return tree;
  };
  const auto got = without_folders(TreeOf(dir.path() / "out"));
  EXPECT_FALSE(got.empty());
  EXPECT_EQ(got, without_folders(TreeOf(dir.path() / "ref")));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ExtractRarTest,
                         ::testing::Values("Rar.rar", "Rar5.rar", "test_read_format_rar.rar",
                                           "test_read_format_rar5_compressed.rar",
                                           "test_read_format_rar5_solid.rar",
                                           "test_read_format_rar5_stored.rar",
                                           "test_read_format_rar5_unicode.rar"));

}  // namespace
}  // namespace dorvane::testing
