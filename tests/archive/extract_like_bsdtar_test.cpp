// Archives made by several real tools, extracted as bsdtar extracts them: the same regular
// files with the same content, nothing more (symbolic links aside, which the library never
// makes).
#include <gtest/gtest.h>

#include "archive_test_util.h"
#include "library_fixture.h"

namespace dorvane::testing {
namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;

struct ToolCase {
  const char* name;
  const char* archive;  // made in the test directory from src/ by the command
  const char* command;
};

// src/ holds a.txt, a file 10 directories deep, a 100 KiB text, a hard link, a symbolic link,
// a sparse file, a name of 200 characters and non-ASCII names.
const char kTree[] =
    "mkdir -p src/d1/d2/d3/d4/d5/d6/d7/d8/d9/d10 src/тест && cd src && printf a > a.txt && "
    "printf leaf > d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/leaf.txt && seq 1 20000 > big.txt && "
    "ln a.txt hard.txt && ln -s a.txt link && truncate -s 300K sparse.bin && printf end >> "
    "sparse.bin && printf start > hole_at_end.bin && truncate -s 200K hole_at_end.bin && "
    "printf n > \"$(printf 'n%.0s' $(seq 1 200))\" && printf ru > тест/файл.txt "
    "&& printf ja > 漢字.txt";

const ToolCase kCases[] = {
    {"iso_rock_ridge_joliet", "a.iso", "xorriso -as mkisofs -quiet -R -J -o a.iso src"},
    {"iso_joliet_only", "a.iso", "xorriso -as mkisofs -quiet -J -joliet-long -o a.iso src"},
    {"iso_zisofs", "a.iso",
     "xorriso -outdev a.iso -map src / -set_filter_r --zisofs / -- -rockridge on -commit"},
    {"xar", "a.xar", "cd src && bsdtar --format xar -cf ../a.xar ."},
    {"gnu_tar_gnu", "a.tar", "tar --format=gnu -cf a.tar -C src ."},
    {"gnu_tar_oldgnu_sparse", "a.tar", "tar --format=oldgnu -S -cf a.tar -C src ."},
    {"gnu_tar_posix_sparse", "a.tar", "tar --format=posix -S -cf a.tar -C src ."},
    {"bsdtar_pax", "a.tar", "bsdtar --format pax -cf a.tar -C src ."},
    {"bsdtar_gnutar", "a.tar", "bsdtar --format gnutar -cf a.tar -C src ."},
    {"tgz", "a.tgz", "tar --format=posix -czf a.tgz -C src ."},
    {"lha_level0", "a.lzh", "cd src && lha a0q ../a.lzh a.txt big.txt d1"},
    {"lha_level1", "a.lzh", "cd src && lha a1q ../a.lzh a.txt big.txt d1"},
    {"lha_level2", "a.lzh", "cd src && lha a2q ../a.lzh a.txt big.txt d1"},
};

void PrintTo(const ToolCase& c, std::ostream* os) {
  *os << c.name;
}

/// Regular files below root (not through symbolic links) with their content.
Tree RegularFiles(const fs::path& root) {
  Tree files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_symlink() || !entry.is_regular_file()) continue;
    files[fs::relative(entry.path(), root).generic_string()] = ReadFile(entry.path());
  }
  return files;
}

class ExtractLikeBsdtarTest : public LibraryTest, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(ExtractLikeBsdtarTest, SameFiles) {
  const ToolCase& tool = GetParam();
  RunTool("cd " + Quoted(dir.path()) + " && (" + kTree + ") && " + tool.command +
          " >/dev/null 2>&1");
  RunTool("mkdir " + Quoted(dir.path() / "ref") + " && LC_ALL=C.UTF-8 bsdtar -xf " +
          Quoted(dir.path() / tool.archive) + " -C " + Quoted(dir.path() / "ref"));
  ASSERT_TRUE(Call("ExtractArc", {dir / tool.archive, dir / "out"}).ok);
  const Tree expected = RegularFiles(dir.path() / "ref");
  ASSERT_GT(expected.size(), 2u);
  EXPECT_EQ(RegularFiles(dir.path() / "out"), expected);
}

INSTANTIATE_TEST_SUITE_P(Tools, ExtractLikeBsdtarTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

const char kRpmSpec[] =
    "Name: dvtest\nVersion: 1\nRelease: 1\nSummary: t\nLicense: MIT\nBuildArch: noarch\n"
    "%description\nt\n%install\nmkdir -p %{buildroot}/opt\n"
    "printf rpmdata > %{buildroot}/opt/r.txt\n%files\n/opt/r.txt\n";

TEST_F(ExtractLikeBsdtarTest, RpmGivesThePackagesFilesWhateverThePayloadCompression) {
  WriteFile(dir.path() / "t.spec", kRpmSpec);
  for (const char* payload : {"w9.gzdio", "w9.bzdio", "w6.xzdio", "w19.zstdio"}) {
    SCOPED_TRACE(payload);
    RunTool("cd " + Quoted(dir.path()) + " && rm -rf rpm && rpmbuild -bb --quiet " +
            "--define \"_topdir $PWD/rpm\" --define '_binary_payload " + payload +
            "' t.spec >/dev/null 2>&1 && cp rpm/RPMS/noarch/dvtest-1-1.noarch.rpm a.rpm");
    TempDir out;
    ASSERT_TRUE(Call("ExtractArc", {dir / "a.rpm", out.path().string()}).ok);
    // As bsdtar gives it: the files of the package, not its cpio payload.
    EXPECT_EQ(TreeOf(out.path()), (Tree{{"opt/", ""}, {"opt/r.txt", "rpmdata"}}));
  }
}

// rpmbuild writes cpio payloads only; the script puts a tar made by bsdtar in one's place.
TEST_F(ExtractLikeBsdtarTest, RpmWhosePayloadIsATar) {
  WriteFile(dir.path() / "t.spec", kRpmSpec);
  WriteFile(dir.path() / "payload/opt/big/input.txt", "input");
  RunTool("cd " + Quoted(dir.path()) + " && rpmbuild -bb --quiet --define \"_topdir $PWD/rpm\" " +
          "t.spec >/dev/null 2>&1 && bsdtar --format ustar -cf payload.tar -C payload ./opt && " +
          "python3 " +
          Quoted(std::string(DORVANE_SOURCE_DIR) + "/tests/data/archives/make_rpm_tar_payload.py") +
          " rpm/RPMS/noarch/dvtest-1-1.noarch.rpm payload.tar a.rpm && mkdir ref && " +
          "bsdtar -xf a.rpm -C ref");
  const auto outcome = Call("ExtractArc", {dir / "a.rpm", dir / "out"});
  ASSERT_TRUE(outcome.ok) << host::Utf8(outcome.error);
  EXPECT_EQ(RegularFiles(dir.path() / "out"), (Tree{{"opt/big/input.txt", "input"}}));
  EXPECT_EQ(RegularFiles(dir.path() / "out"), RegularFiles(dir.path() / "ref"));
}

// No tool here writes LHA level 3 headers; the script writes them as documented.
TEST_F(ExtractLikeBsdtarTest, LhaLevelThreeHeadersAndUtf16Names) {
  RunTool("python3 " +
          Quoted(std::string(DORVANE_SOURCE_DIR) + "/tests/data/archives/make_lha_level3.py") +
          " " + Quoted(dir.path() / "a.lzh"));
  ASSERT_TRUE(Call("ExtractArc", {dir / "a.lzh", dir / "out"}).ok);
  EXPECT_EQ(RegularFiles(dir.path() / "out"),
            (Tree{{"plain.txt", "level three\n"}, {"тест.txt", "utf16 name\n"}}));
}

}  // namespace
}  // namespace dorvane::testing
