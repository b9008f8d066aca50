// The one file of a gzip that holds no tar: decoded by the build's own inflater where the data
// is whole, by the engine otherwise, and the call's outcome the engine's reading gives either way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "archive_test_util.h"
#include "library_fixture.h"

namespace dorvane::testing {
namespace {

using PlainGzipTest = ExtractionTest;
using Tree = std::map<std::string, std::string>;  // as OutTree gives it

/// The names and sizes of a tree, for a message that stays short.
std::string Listed(const Tree& tree) {
  std::string text;
  for (const auto& [name, content] : tree)
    text += name + "(" + std::to_string(content.size()) + ") ";
  return text;
}

struct Case {
  const char* name;
  const char* make;     // shell commands in the test's directory that leave a.gz there
  const char* failure;  // after "was not fully extracted: "; empty when the call succeeds
  Tree tree;            // the output tree, each file's content named by a file of the test's
                        // directory
};

// f is text and random bytes, several MiB, so that its decoded data fills the pipe many times.
const Case kCases[] = {
    {"without_stored_name", "gzip -c -n f > a.gz", "", {{"a", "f"}}},
    {"stored_name", "gzip -c -N f > a.gz", "", {{"f", "f"}}},
    {"stored_name_and_time",
     "cp f inner && touch -d '2020-01-02 03:04:05' inner && gzip -c -N inner > a.gz",
     "",
     {{"inner", "f"}}},
    {"empty", ": > e && gzip -c -n e > a.gz", "", {{"a", "e"}}},
    // An 8-bit name is read in the OEM code page, as the engine reads it.
    {"eight_bit_name",
     "{ printf '\\037\\213\\010\\010\\000\\000\\000\\000\\000\\003caf\\351\\000'; "
     "gzip -c -n f | tail -c +11; } > a.gz",
     "",
     {{"caf\xD1\x89", "f"}}},
    {"stored_path_outside",
     "{ printf '\\037\\213\\010\\010\\000\\000\\000\\000\\000\\003../evil\\000'; "
     "gzip -c -n f | tail -c +11; } > a.gz",
     "../evil: unsafe path",
     {}},
    // Several members and bytes after the member are the engine's to judge.
    {"two_members", "gzip -c f > a.gz && gzip -c g >> a.gz && cat f g > fg", "", {{"f", "fg"}}},
    {"bytes_after",
     "gzip -c f > a.gz && printf junk >> a.gz",
     "f: data after the end of the item",
     {}},
    {"zeros_after",
     "gzip -c f > a.gz && head -c 100 /dev/zero >> a.gz",
     "f: data after the end of the item",
     {}},
    {"crc",
     "gzip -c f > a.gz && s=$(stat -c %s a.gz) && "
     "printf '\\0\\0\\0\\0' | dd of=a.gz bs=1 seek=$((s - 8)) conv=notrunc",
     "f: CRC error",
     {}},
    {"length",
     "gzip -c f > a.gz && s=$(stat -c %s a.gz) && "
     "printf '\\377\\377\\377\\177' | dd of=a.gz bs=1 seek=$((s - 4)) conv=notrunc",
     "f: CRC error",
     {}},
    {"trailer_cut",
     "gzip -c f > a.gz && s=$(stat -c %s a.gz) && head -c $((s - 4)) a.gz > c",
     "f: unexpected end of data; unexpected end of the archive",
     {}},
    {"data_cut",
     "gzip -c f > a.gz && head -c 300000 a.gz > c",
     "f: unexpected end of data; unexpected end of the archive",
     {}},
    {"data_damaged",
     "gzip -c f > a.gz && printf '\\377\\377\\377' | dd of=a.gz bs=1 seek=5000 conv=notrunc",
     "f: data error",
     {}},
};

class PlainGzipCases : public PlainGzipTest, public ::testing::WithParamInterface<Case> {};

TEST_P(PlainGzipCases, GiveTheEnginesOutcome) {
  const Case& c = GetParam();
  Sh("seq 1 400000 > f && head -c 3000000 /dev/urandom >> f && seq 7 99 > g && " +
     std::string(c.make) + " 2>/dev/null && { ! test -e c || mv c a.gz; }");
  const auto call = Call("ExtractArc", {dir / "a.gz", Out()});
  EXPECT_EQ(
      host::Utf8(call.error),
      *c.failure ? "Archive \"" + dir / "a.gz" + "\" was not fully extracted: " + c.failure : "");
  Tree want;
  for (const auto& [name, content] : c.tree) want[name] = ReadFile(dir.path() / content);
  EXPECT_TRUE(OutTree() == want) << Listed(OutTree());
}

INSTANTIATE_TEST_SUITE_P(Cases, PlainGzipCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The item takes the place of the file it replaces, with that file's permissions.
TEST_F(PlainGzipTest, AReplacedFileKeepsItsMode) {
  Sh("seq 1 300000 > f && gzip -c -N f > a.gz && mkdir -p out && printf old > out/f && "
     "chmod 640 out/f");
  const auto call = Call("ExtractArc", {dir / "a.gz", Out()});
  EXPECT_TRUE(call.ok) << host::Utf8(call.error);
  struct stat status {};
  ASSERT_EQ(stat((dir / "out/f").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  EXPECT_TRUE(OutTree() == (Tree{{"f", ReadFile(dir.path() / "f")}})) << Listed(OutTree());
}

// An item named like its archive: never over the archive the call reads; nested, it waits for
// its archive to go and, a .gz again, is kept as the nested archive it cannot be opened as.
TEST_F(PlainGzipTest, AnItemNamedLikeItsArchive) {
  Sh("seq 1 300000 > f && mkdir s out && cp f s/b.gz && (cd s && gzip -c -N b.gz > ../b.gz) && "
     "cp b.gz out/b.gz");
  const std::string archive = ReadFile(dir.path() / "b.gz");
  const auto top = Call("ExtractArc", {dir / "out/b.gz", Out()});
  EXPECT_EQ(host::Utf8(top.error), "Archive \"" + dir / "out/b.gz" +
                                       "\" was not fully extracted: b.gz: would replace an "
                                       "archive being read");
  EXPECT_TRUE(OutTree() == (Tree{{"b.gz", archive}})) << Listed(OutTree());

  Sh("rm -rf out && mkdir out");
  Zip("z.zip", {{"b.gz", archive}});
  const auto nested = Call("ExtractArc", {dir / "z.zip", Out()});
  EXPECT_EQ(host::Utf8(nested.error), "Archive \"" + dir / "z.zip" +
                                          "\" was not fully extracted: kept nested archive b.gz: "
                                          "cannot open the file as an archive");
  EXPECT_TRUE(OutTree() == (Tree{{"b.gz", ReadFile(dir.path() / "f")}})) << Listed(OutTree());
}

// Nested in a zip beside a file of its item's name, the gzip's item is the later one and wins.
TEST_F(PlainGzipTest, TheLaterItemWins) {
  Sh("seq 1 300000 > f && gzip -c -n f > a.gz");
  Zip("z.zip", {{"a", "old"}, {"a.gz", ReadFile(dir.path() / "a.gz")}});
  const auto call = Call("ExtractArc", {dir / "z.zip", Out()});
  EXPECT_TRUE(call.ok) << host::Utf8(call.error);
  EXPECT_TRUE(OutTree() == (Tree{{"a", ReadFile(dir.path() / "f")}})) << Listed(OutTree());
}

}  // namespace
}  // namespace dorvane::testing
