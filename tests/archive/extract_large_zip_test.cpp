// ExtractArc of zips large enough to be extracted on several threads: every item arrives
// whole, and what depends on the order of items (the later of two at one place wins, a file
// where a directory is needed, the first failure) comes out as it does one item at a time.
#include <gtest/gtest.h>

#include <filesystem>

#include "archive_test_util.h"

namespace dorvane::testing {
namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::pair<std::string, std::string>>;
using Tree = std::map<std::string, std::string>;
using LargeZipTest = ExtractionTest;

// 320 items of 40 KiB in 8 folders (12.5 MiB): enough for every thread the machine has.
constexpr int kItems = 320;

std::string ContentOf(int item, char fill) {
  return "item " + std::to_string(item) + "\n" + std::string(40 * 1024, fill);
}

Entries ManyItems() {
  Entries entries;
  for (int i = 0; i < kItems; ++i) {
    entries.emplace_back("d" + std::to_string(i % 8) + "/f" + std::to_string(i) + ".bin",
                         ContentOf(i, static_cast<char>('a' + i % 26)));
  }
  return entries;
}

Tree TreeOfEntries(const Entries& entries) {
  Tree tree;
  for (const auto& [name, content] : entries) {
    tree[name] = content;
    tree[name.substr(0, name.find('/') + 1)] = "";
  }
  return tree;
}

std::string ErrorOf(const host::CallOutcome& outcome) {
  return outcome.ok ? "(success)" : host::Utf8(outcome.error);
}

TEST_F(LargeZipTest, EveryItemArrivesWhole) {
  const Entries entries = ManyItems();
  WriteFile(dir / "a.zip", StoredZip(entries));
  // Compressed as well: the threads then share the decoding.
  Sh("mkdir src && cd src && unzip -q ../a.zip && zip -q -r ../deflated.zip .");
  for (const char* archive : {"a.zip", "deflated.zip"}) {
    SCOPED_TRACE(archive);
    fs::remove_all(Out());
    const host::CallOutcome outcome = Call("ExtractArc", {dir / archive, Out()});
    EXPECT_TRUE(outcome.ok) << host::Utf8(outcome.error);
    EXPECT_TRUE(OutTree() == TreeOfEntries(entries));
  }
}

TEST_F(LargeZipTest, OrderStillDecidesWhereItemsMeet) {
  const struct {
    const char* name;
    int first;         // the item given a place another item takes too
    int second;        // the later item at that place
    const char* path;  // the second item's stored path
  } cases[] = {
      {"two items at one place: the later wins", 3, kItems - 3, "d3/f3.bin"},
      {"one place in other letter case", 3, kItems - 3, "D3/F3.BIN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Entries entries = ManyItems();
    entries[c.second] = {c.path, "the later one"};
    WriteFile(dir / "a.zip", StoredZip(entries));
    fs::remove_all(Out());
    const host::CallOutcome outcome = Call("ExtractArc", {dir / "a.zip", Out()});
    EXPECT_TRUE(outcome.ok) << host::Utf8(outcome.error);
    // One item at a time, each replaces what stood there before it.
    Tree expected;
    for (int i = 0; i < kItems; ++i) {
      const auto& [name, content] = entries[i];
      expected[fs::path(name).parent_path().string() + "/"] = "";
      expected[name] = content;
    }
    EXPECT_TRUE(OutTree() == expected);
    EXPECT_EQ(ReadFile(fs::path(Out()) / c.path), "the later one");
  }
}

TEST_F(LargeZipTest, AFileWhereALaterItemNeedsADirectoryFailsAsInOrder) {
  Entries entries = ManyItems();
  entries[5] = {"d5/x", "a file"};
  entries[kItems - 5] = {"d5/x/y.bin", "below it"};
  WriteFile(dir / "a.zip", StoredZip(entries));
  const host::CallOutcome outcome = Call("ExtractArc", {dir / "a.zip", Out()});
  EXPECT_EQ(ErrorOf(outcome), "Cannot create file \"" + (fs::path(Out()) / "d5/x/y.bin").string() +
                                  "\". Not a directory");
  EXPECT_EQ(ReadFile(fs::path(Out()) / "d5/x"), "a file");
  // Items before the failing one are all there.
  for (int i = 0; i < kItems - 5; ++i) {
    EXPECT_TRUE(fs::exists(fs::path(Out()) / entries[i].first)) << entries[i].first;
  }
}

TEST_F(LargeZipTest, FailuresInAnyPartAreReportedInItemOrder) {
  Entries entries = ManyItems();
  std::string zip = StoredZip(entries);
  // Damaged near the start and near the end: the item's stored data changes, its checksum
  // does not.
  for (const int damaged : {2, kItems - 2}) {
    const size_t at = zip.find(entries[damaged].second);
    ASSERT_NE(at, std::string::npos);
    zip[at + 100] = static_cast<char>(zip[at + 100] ^ 0x55);
  }
  WriteFile(dir / "a.zip", zip);
  fs::create_directories(Out());
  // A directory in the way of an item in the middle is a file error: it ends the call.
  fs::create_directories(fs::path(Out()) / entries[kItems / 2].first);
  host::CallOutcome outcome = Call("ExtractArc", {dir / "a.zip", Out()});
  EXPECT_NE(ErrorOf(outcome).find("Cannot create file \"" +
                                  (fs::path(Out()) / entries[kItems / 2].first).string() + "\""),
            std::string::npos)
      << ErrorOf(outcome);

  fs::remove_all(Out());
  outcome = Call("ExtractArc", {dir / "a.zip", Out()});
  EXPECT_EQ(ErrorOf(outcome), "Archive \"" + (dir / "a.zip") +
                                  "\" was not fully extracted: " + entries[2].first +
                                  ": CRC error; " + entries[kItems - 2].first + ": CRC error");
  Tree expected = TreeOfEntries(entries);
  expected.erase(entries[2].first);
  expected.erase(entries[kItems - 2].first);
  EXPECT_TRUE(OutTree() == expected);
}

}  // namespace
}  // namespace dorvane::testing
