// How items take their places: an item that cannot be placed is skipped and the rest go on,
// the later of two items at one place wins wherever that place is, and symbolic links are
// made where their target, read as written, stays inside.
#include <gtest/gtest.h>

#include "archive_test_util.h"
#include "library_fixture.h"

namespace dorvane::testing {
namespace {

namespace fs = std::filesystem;
using ExtractItemsTest = ExtractionTest;

std::string NotFullyExtracted(const std::string& archive, const std::string& failures) {
  return "Archive \"" + archive + "\" was not fully extracted: " + failures;
}

TEST_F(ExtractItemsTest, AnItemWhoseFolderIsAFileIsSkippedAndTheOthersExtracted) {
  // 100 items; the sixth needs a folder where the caller has a file.
  std::vector<std::pair<std::string, std::string>> entries;
  Tree expected = {{"fd", "the caller's file"}};
  for (int i = 0; i < 100; ++i) {
    entries.emplace_back("f" + std::to_string(i) + ".txt", "item " + std::to_string(i));
    if (i != 5) expected.insert(entries.back());
  }
  entries[5] = {"fd/inner.txt", "inner"};
  const std::string zip = StoredZip(entries);
  WriteFile(dir.path() / "a.zip", zip);
  WriteFile(dir.path() / "top.zip", StoredZip({{"sub/a.zip", zip}}));
  const std::string skipped =
      ShownItemName("fd/inner.txt") + ": a file stands where its folder fd must be";
  const struct {
    const char* archive;
    std::string failures;
    Tree more;  // beside the items
  } cases[] = {
      {"a.zip", skipped, {}},
      {"top.zip",
       "kept nested archive " + ShownItemName("sub/a.zip") + ": " + skipped,
       {{"sub/", ""}, {"sub/a.zip", zip}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    fs::remove_all(Out());
    WriteFile(dir.path() / "out" / "fd", "the caller's file");
    const auto outcome = Call("ExtractArc", {dir / c.archive, Out()});
    EXPECT_EQ(host::Utf8(outcome.error), NotFullyExtracted(dir / c.archive, c.failures));
    Tree tree = expected;
    tree.insert(c.more.begin(), c.more.end());
    EXPECT_EQ(OutTree(), tree);
  }
}

TEST_F(ExtractItemsTest, TheLaterOfTwoItemsAtOnePlaceWinsItsArchivesOwnPlaceToo) {
  // a.zip holds two items named a.zip and two named x.txt. Extracted itself, its items land
  // beside it; nested in top.zip, they land where a.zip itself stands, and take that place
  // only once it is gone. Either way the later wins, as one after the other would.
  const std::string inner =
      StoredZip({{"a.zip", "first"}, {"a.zip", "second"}, {"x.txt", "one"}, {"x.txt", "two"}});
  WriteFile(dir.path() / "a.zip", inner);
  WriteFile(dir.path() / "top.zip", StoredZip({{"a.zip", inner}}));
  for (const char* archive : {"a.zip", "top.zip"}) {
    SCOPED_TRACE(archive);
    fs::remove_all(Out());
    const auto outcome = Call("ExtractArc", {dir / archive, Out()});
    // The a.zip left is no zip: kept, and reported as such.
    EXPECT_EQ(host::Utf8(outcome.error),
              NotFullyExtracted(dir / archive,
                                "kept nested archive a.zip: cannot open the file as an archive"));
    EXPECT_EQ(OutTree(), (Tree{{"a.zip", "second"}, {"x.txt", "two"}}));
  }
}

TEST_F(ExtractItemsTest, LinksComingBackInsideAreMadeAndThoseClimbingThroughALinkAreNot) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows makes no symbolic links";
#endif
  // C/link1 leaves its folder and comes back into it; its folders a/b/c are made when the
  // archive has none. M climbs out of deep/er/L, a link to q: the system would resolve M
  // from q, two levels higher than its text reads, and so above the output directory.
  Sh("mkdir -p src/C src/deep/er src/q && printf x > src/C/x && printf f > src/q/f && cd src && "
     "ln -s ../C/./a/b/c/../../../x C/link1 && ln -s ../../q deep/er/L && "
     "ln -s deep/er/L/../../.. M && tar -cf ../links.tar C/x C/link1 deep q M && "
     "zip -qry ../links.zip C/x C/link1 deep q M");
  for (const char* archive : {"links.tar", "links.zip"}) {
    SCOPED_TRACE(archive);
    fs::remove_all(Out());
    const auto outcome = Call("ExtractArc", {dir / archive, Out()});
    EXPECT_EQ(host::Utf8(outcome.error),
              NotFullyExtracted(dir / archive,
                                "M: symbolic link climbs out of deep/er/L, which is not a folder"));
    EXPECT_EQ(OutTree(), (Tree{{"C/", ""},
                               {"C/a/", ""},
                               {"C/a/b/", ""},
                               {"C/a/b/c/", ""},
                               {"C/link1@", "../C/./a/b/c/../../../x"},
                               {"C/x", "x"},
                               {"deep/", ""},
                               {"deep/er/", ""},
                               {"deep/er/L@", "../../q"},
                               {"q/", ""},
                               {"q/f", "f"}}));
    EXPECT_EQ(ReadFile(dir.path() / "out" / "C" / "link1"), "x");
  }
}

TEST_F(ExtractItemsTest, ALinkTargetWithAZeroIsRefused) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows makes no symbolic links";
#endif
  // The system would take the target only up to the zero: "..", the output's parent.
  Sh("python3 -c 'import zipfile; z = zipfile.ZipFile(\"up.zip\", \"w\"); "
     "i = zipfile.ZipInfo(\"up\"); i.create_system = 3; i.external_attr = 0xA1FF << 16; "
     "z.writestr(i, b\"..\\0x\"); z.close()'");
  const auto outcome = Call("ExtractArc", {dir / "up.zip", Out()});
  EXPECT_EQ(
      host::Utf8(outcome.error),
      NotFullyExtracted(dir / "up.zip", "up: symbolic link leads out of the output directory"));
  EXPECT_EQ(OutTree(), Tree{});
}

}  // namespace
}  // namespace dorvane::testing
