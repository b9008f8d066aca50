// Archives of the rows both readers handle that the row's reader cannot read: the other one
// reads them before the call reports a failure, and never writes an item twice. And archives
// libarchive would go round in for ever: the call ends with the archive reported damaged.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include "archive_test_util.h"
#include "library_fixture.h"

namespace dorvane::testing {
namespace {

namespace fs = std::filesystem;

std::string Script(const std::string& name) {
  return "python3 " + Quoted(std::string(DORVANE_SOURCE_DIR) + "/tests/data/archives/" + name);
}

const char kLoops[] = "the table of contents loops: a file in it is linked more than once";

std::string NotFully(const fs::path& archive) {
  return "Archive \"" + archive.string() + "\" was not fully extracted: ";
}

// A text of some 3 KiB that LHA compresses with matches in its first 4 KiB.
const char kLorem[] =
    "for i in $(seq 1 60); do printf 'lorem ipsum dolor sit amet %s consectetur\\n' $i; done";

class SecondReaderTest : public ExtractionTest {
 protected:
  /// The LHA archives of make_lha_quirks.py, from a level 0 archive of the files named (made
  /// by lha from lorem-ipsum.txt and small.txt in the test's directory), in dir/name.
  fs::path LhaQuirks(const std::string& name, const std::string& files) {
    const fs::path out = dir.path() / name;
    Sh("mkdir " + Quoted(out) + " && (" + kLorem + ") > lorem-ipsum.txt && printf 'small\\n' > " +
       "small.txt && rm -f l0.lzh && lha a0q l0.lzh " + files + " && " +
       Script("make_lha_quirks.py") + " l0.lzh " + Quoted(out));
    return out;
  }
  std::string Lorem() { return ReadFile(dir.path() / "lorem-ipsum.txt"); }

  /// ExtractArc's outcome; a call still running after a generous while ends the test program
  /// with the failure, as a call that goes round would otherwise hang the suite.
  host::CallOutcome ExtractThatMustEnd(const std::vector<std::string>& args) {
    auto done = std::make_shared<std::promise<host::CallOutcome>>();
    std::future<host::CallOutcome> outcome = done->get_future();
    std::thread([this, done, args] { done->set_value(Call("ExtractArc", args)); }).detach();
    if (outcome.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "ExtractArc did not return";
      std::_Exit(1);
    }
    return outcome.get();
  }
};

TEST_F(SecondReaderTest, LhaThatLibarchiveCannotReadExtractsThroughTheEngine) {
  const fs::path archives = LhaQuirks("quirks", "lorem-ipsum.txt");
  const struct {
    const char* archive;
    const char* why;  // libarchive's failure
    Tree expected;
  } cases[] = {
      {"lh4.lzh", "-lh4- data", {{"lorem-ipsum.txt", Lorem()}}},
      {"amiga.lzh", "not recognised", {{"amiga.txt", "amiga protection bits\n"}}},
      {"header-crc.lzh", "damaged header", {{"atari.txt", "atari header crc\n"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.archive) + ": " + c.why);
    TempDir out;
    // As 7z extracts them.
    ASSERT_EQ(RunSevenZip({"t"}, archives / c.archive).status, 0);
    const auto outcome = Call("ExtractArc", {archives / c.archive, out.path().string()});
    EXPECT_TRUE(outcome.ok) << host::Utf8(outcome.error);
    EXPECT_EQ(TreeOf(out.path()), c.expected);
  }
}

TEST_F(SecondReaderTest, NeitherReaderReadingIsReportedWithTheItem) {
  const fs::path archives = LhaQuirks("quirks", "lorem-ipsum.txt");
  const auto outcome = Call("ExtractArc", {archives / "lhx.lzh", Out()});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(host::Utf8(outcome.error),
            NotFully(archives / "lhx.lzh") + "lorem-ipsum.txt: unsupported method");
  EXPECT_EQ(OutTree(), Tree{});
}

// The first reader wrote small.txt before it failed lorem-ipsum.txt: the second reader would
// write small.txt again, so it does not read, and the failure is reported.
TEST_F(SecondReaderTest, NoSecondReadingOnceAnItemIsWritten) {
  const fs::path archives = LhaQuirks("two", "small.txt lorem-ipsum.txt");
  const auto outcome = Call("ExtractArc", {archives / "lh4.lzh", Out()});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(host::Utf8(outcome.error),
            NotFully(archives / "lh4.lzh") + "lorem-ipsum.txt: data error");
  EXPECT_EQ(OutTree(), (Tree{{"small.txt", "small\n"}}));
}

TEST_F(SecondReaderTest, XarWhoseTableOfContentsLinksAFileTwiceEndsAsDamaged) {
  Sh(Script("make_xar_double_link.py") + " links.xar && cp links.xar kept.xar");
  const auto top = ExtractThatMustEnd({dir / "links.xar", Out()});
  EXPECT_FALSE(top.ok);
  EXPECT_EQ(host::Utf8(top.error), NotFully(dir / "links.xar") + kLoops);
  EXPECT_EQ(OutTree(), Tree{});
  // Carried in another archive, it is kept, as it was, and reported.
  Zip("outer.zip", {{"in/links.xar", ReadFile(dir.path() / "kept.xar")}});
  TempDir out;
  const auto nested = ExtractThatMustEnd({dir / "outer.zip", out.path().string()});
  EXPECT_FALSE(nested.ok);
  EXPECT_EQ(host::Utf8(nested.error),
            NotFully(dir / "outer.zip") + "kept nested archive in/links.xar: " + kLoops);
  EXPECT_EQ(TreeOf(out.path()), (Tree{{"in/", ""}, {"in/links.xar", ReadFile(dir / "kept.xar")}}));
}

}  // namespace
}  // namespace dorvane::testing
