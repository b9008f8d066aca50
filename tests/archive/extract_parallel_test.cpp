// ExtractArc where it works on several threads: the items of a large zip, the files of a tar,
// an ISO image and a xar (read in turn, written on several threads), and the nested archives
// of one pass. Every item arrives whole, and what depends on order (the later of two
// at one place wins, a file where a directory is needed, the order of failures, the first
// error) comes out as it does one item and one archive at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "archive_test_util.h"

namespace dorvane::testing {
namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::pair<std::string, std::string>>;
using Tree = std::map<std::string, std::string>;
using LargeZipTest = ExtractionTest;
using ManyFilesTest = ExtractionTest;

// 320 items of 40 KiB in 8 folders (12.5 MiB): enough for every thread the machine has.
// tests/data/archives/make_many_items.py writes the same items (and NoiseOf's bytes) for the
// archives the tools make of them at build time.
constexpr int kItems = 320;

std::string ContentOf(int item, char fill) {
  return "item " + std::to_string(item) + "\n" + std::string(40 * 1024, fill);
}

Entries ManyItems() {
  Entries entries;
  for (int i = 0; i < kItems; ++i) {
    entries.emplace_back(SpreadItemName("d", i, 8) + ".bin",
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

// The archives the tools made of these items, before the tests ran
// (tests/data/archives/make_many_items.py writes the same items).
void CopyToolFile(const std::string& name, const fs::path& to) {
  fs::copy_file(ToolFile(name), to, fs::copy_options::overwrite_existing);
}

/// The failure of an archive whose item needs a folder where a file stands.
std::string FileInTheWay(const std::string& archive, const std::string& item,
                         const std::string& file) {
  return "Archive \"" + archive + "\" was not fully extracted: " + ShownItemName(item) +
         ": a file stands where its folder " + ShownItemName(file) + " must be";
}

TEST_F(LargeZipTest, EveryItemArrivesWhole) {
  const Entries entries = ManyItems();
  WriteFile(dir / "a.zip", StoredZip(entries));
  // Compressed as well: the threads then share the decoding. The readers that decode one
  // item after another hand the files to threads that write them.
  for (const char* made : {"deflated.zip", "a.tar", "a.tar.gz", "a.xar", "a.iso"}) {
    CopyToolFile("many_items/" + std::string(made), dir.path() / made);
  }
  for (const char* archive : {"a.zip", "deflated.zip", "a.tar", "a.tar.gz", "a.xar", "a.iso"}) {
    SCOPED_TRACE(archive);
    fs::remove_all(Out());
    const host::CallOutcome outcome = Call("ExtractArc", {dir / archive, Out()});
    EXPECT_TRUE(outcome.ok) << host::Utf8(outcome.error);
    Tree tree = OutTree();
#ifdef _WIN32
    // The Windows engine gives a xar's table of contents as an item of its own.
    if (std::string(archive) == "a.xar") {
      EXPECT_EQ(tree.erase("[TOC].xml"), 1u);
    }
#endif
    EXPECT_TRUE(tree == TreeOfEntries(entries));
  }
}

uint32_t Le(const std::string& bytes, size_t at, size_t count) {
  uint32_t value = 0;
  for (size_t i = count; i > 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i - 1]);
  return value;
}

/// The zip (without a comment) with its central directory's entries in reverse order.
std::string WithDirectoryReversed(const std::string& zip) {
  const size_t end = zip.size() - 22;
  const size_t start = Le(zip, end + 16, 4);
  std::vector<std::string> entries;
  for (size_t at = start; at < end;) {
    const size_t length = 46 + Le(zip, at + 28, 2) + Le(zip, at + 30, 2) + Le(zip, at + 32, 2);
    entries.push_back(zip.substr(at, length));
    at += length;
  }
  std::string reversed = zip.substr(0, start);
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) reversed += *entry;
  return reversed + zip.substr(end);
}

/// The zip with a byte of the named item's compressed data changed.
std::string WithItemDamaged(std::string zip, const std::string& name) {
  const size_t header = zip.find("PK\x03\x04");
  size_t at = zip.find(name, header);
  while (at != std::string::npos && zip.compare(at - 30, 4, "PK\x03\x04") != 0) {
    at = zip.find(name, at + 1);
  }
  const size_t data = at + name.size() + Le(zip, at - 2, 2);
  // A few bytes in: the items compress to some dozens of bytes.
  zip[data + 8] ^= 0x55;
  return zip;
}

// Several threads read the items of a compressed zip, each from a piece of its central
// directory; whatever the zip's end records look like, each item arrives whole, and a damaged
// item far into the zip is reported by its name.
TEST_F(LargeZipTest, EveryDirectoryLayoutGivesEveryItem) {
  const Entries entries = ManyItems();
  // Compressed by zip, each with its end records as zip wrote them.
  const auto made = [](const char* name) {
    return ReadFile(ToolFile("many_items/" + std::string(name)));
  };
  const std::string plain = made("deflated.zip");
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"classic end record", plain},
      {"zip64 end records", made("zip64.zip")},
      {"an archive comment", made("comment.zip")},
      {"data before the archive", made("data_before.zip")},
      {"the directory in another order than the items", WithDirectoryReversed(plain)},
  };
  const std::string damaged = entries[kItems - 2].first;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "layout.zip", c.bytes);
    fs::remove_all(Out());
    host::CallOutcome outcome = Call("ExtractArc", {dir / "layout.zip", Out()});
    EXPECT_TRUE(outcome.ok) << host::Utf8(outcome.error);
    EXPECT_TRUE(OutTree() == TreeOfEntries(entries));

    WriteFile(dir / "layout.zip", WithItemDamaged(ReadFile(dir.path() / "layout.zip"), damaged));
    fs::remove_all(Out());
    outcome = Call("ExtractArc", {dir / "layout.zip", Out()});
    const std::string expected_start = "Archive \"" + (dir / "layout.zip") +
                                       "\" was not fully extracted: " + ShownItemName(damaged) +
                                       ": ";
    EXPECT_EQ(ErrorOf(outcome).substr(0, expected_start.size()), expected_start);
    Tree expected = TreeOfEntries(entries);
    expected.erase(damaged);
    EXPECT_TRUE(OutTree() == expected);
  }
}

/// The place a path names: on Windows, letter case does not tell places apart.
std::string PlaceOf(std::string path) {
#ifdef _WIN32
  std::transform(path.begin(), path.end(), path.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
#endif
  return path;
}

Tree PlacesOf(const Tree& tree) {
  Tree places;
  for (const auto& [path, content] : tree) places[PlaceOf(path)] = content;
  return places;
}

TEST_F(LargeZipTest, OrderStillDecidesWhereItemsMeet) {
  const struct {
    const char* name;
    int first;         // the item given a place another item takes too
    int second;        // the later item at that place
    const char* path;  // the second item's stored path
    const char* tar;   // the same items as bsdtar copies them from the zip
  } cases[] = {
      {"two items at one place: the later wins", 3, kItems - 3, "d3/f3.bin", "later.tar"},
      {"one place in other letter case", 3, kItems - 3, "D3/F3.BIN", "case.tar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Entries entries = ManyItems();
    entries[c.second] = {c.path, "the later one"};
    WriteFile(dir / "a.zip", StoredZip(entries));
    CopyToolFile("items_meeting/" + std::string(c.tar), dir.path() / "a.tar");
    for (const char* archive : {"a.zip", "a.tar"}) {
      SCOPED_TRACE(archive);
      fs::remove_all(Out());
      const host::CallOutcome outcome = Call("ExtractArc", {dir / archive, Out()});
      EXPECT_TRUE(outcome.ok) << host::Utf8(outcome.error);
      // One item at a time, each replaces what stood there before it.
      Tree expected;
      for (int i = 0; i < kItems; ++i) {
        const auto& [name, content] = entries[i];
        expected[PlaceOf(fs::path(name).parent_path().string() + "/")] = "";
        expected[PlaceOf(name)] = content;
      }
      EXPECT_TRUE(PlacesOf(OutTree()) == expected);
      EXPECT_EQ(ReadFile(fs::path(Out()) / c.path), "the later one");
    }
  }
}

TEST_F(LargeZipTest, AFileWhereALaterItemNeedsAFolderSkipsThatItemOnly) {
  Entries entries = ManyItems();
  entries[5] = {"d5/x", "a file"};
  entries[kItems - 5] = {"d5/x/y.bin", "below it"};
  WriteFile(dir / "a.zip", StoredZip(entries));
  CopyToolFile("items_meeting/file_in_the_way.tar", dir.path() / "a.tar");
  for (const char* archive : {"a.zip", "a.tar"}) {
    SCOPED_TRACE(archive);
    fs::remove_all(Out());
    const host::CallOutcome outcome = Call("ExtractArc", {dir / archive, Out()});
    EXPECT_EQ(ErrorOf(outcome), FileInTheWay(dir / archive, "d5/x/y.bin", "d5/x"));
    EXPECT_EQ(ReadFile(fs::path(Out()) / "d5/x"), "a file");
    // Every other item is there, those after the skipped one too.
    for (int i = 0; i < kItems; ++i) {
      if (i == kItems - 5) continue;
      EXPECT_EQ(ReadFile(fs::path(Out()) / entries[i].first), entries[i].second)
          << entries[i].first;
    }
  }
}

// What the engine says of a tar that ends in a file's data.
#ifdef _WIN32
const char kTarCut[] = "unexpected end of the archive";
#else
const char kTarCut[] = "the archive is damaged";
#endif

TEST_F(ManyFilesTest, ATarCutInAFileReportsItAfterTheFilesBefore) {
  const Entries entries = ManyItems();
  CopyToolFile("many_items/a.tar", dir.path() / "a.tar");
  // Cut in the middle of the last file's data.
  const std::string tar = ReadFile(dir.path() / "a.tar");
  const size_t at = tar.find(entries[kItems - 1].second);
  ASSERT_NE(at, std::string::npos);
  WriteFile(dir / "a.tar", tar.substr(0, at + 1000));
  const host::CallOutcome outcome = Call("ExtractArc", {dir / "a.tar", Out()});
  EXPECT_EQ(ErrorOf(outcome), "Archive \"" + (dir / "a.tar") + "\" was not fully extracted: " +
                                  ShownItemName(entries[kItems - 1].first) + ": data error; " +
                                  kTarCut);
  Tree expected = TreeOfEntries(entries);
  expected.erase(entries[kItems - 1].first);
  EXPECT_TRUE(OutTree() == expected);
}

// The small files of a tar are written in batches on several threads: a folder in the place
// of one of them skips that file alone, and every other comes out, whatever the threads.
TEST_F(ManyFilesTest, AFolderInTheWayOfAFileSkipsItAlone) {
  const Entries entries = ManyItems();
  CopyToolFile("many_items/a.tar", dir.path() / "a.tar");
  const size_t blocked = entries.size() / 2;
  fs::create_directories(fs::path(Out()) / entries[blocked].first);
  const host::CallOutcome outcome = Call("ExtractArc", {dir / "a.tar", Out()});
  EXPECT_EQ(ErrorOf(outcome), "Archive \"" + (dir / "a.tar") + "\" was not fully extracted: " +
                                  ShownItemName(entries[blocked].first) +
                                  ": a folder stands in its place");
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(fs::is_regular_file(fs::path(Out()) / entries[i].first), i != blocked)
        << entries[i].first;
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
  // A folder in the place of an item in the middle: that item is skipped, in its order.
  fs::create_directories(fs::path(Out()) / entries[kItems / 2].first);
  host::CallOutcome outcome = Call("ExtractArc", {dir / "a.zip", Out()});
  EXPECT_EQ(ErrorOf(outcome), "Archive \"" + (dir / "a.zip") +
                                  "\" was not fully extracted: " + ShownItemName(entries[2].first) +
                                  ": CRC error; " + ShownItemName(entries[kItems / 2].first) +
                                  ": a folder stands in its place; " +
                                  ShownItemName(entries[kItems - 2].first) + ": CRC error");

  fs::remove_all(Out());
  outcome = Call("ExtractArc", {dir / "a.zip", Out()});
  EXPECT_EQ(ErrorOf(outcome), "Archive \"" + (dir / "a.zip") + "\" was not fully extracted: " +
                                  ShownItemName(entries[2].first) + ": CRC error; " +
                                  ShownItemName(entries[kItems - 2].first) + ": CRC error");
  Tree expected = TreeOfEntries(entries);
  expected.erase(entries[2].first);
  expected.erase(entries[kItems - 2].first);
  EXPECT_TRUE(OutTree() == expected);
}

// Bytes that barely compress, as an archive inside an archive does.
std::string NoiseOf(size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 13;
  for (char& byte : bytes) {
    state = state * 1103515245 + 12345;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

// A large item is written on a thread of its own while the engine decodes it, and the small
// ones share the other threads: every byte arrives, and a damaged large item leaves nothing.
TEST_F(LargeZipTest, ALargeItemAmongSmallOnesArrivesWholeOrNotAtAll) {
  Entries entries = ManyItems();
  entries.emplace_back("big/large.bin", NoiseOf(5 << 20));
  WriteFile(dir / "a.zip", StoredZip(entries));
  CopyToolFile("many_items_large/deflated.zip", dir.path() / "deflated.zip");
  for (const char* archive : {"a.zip", "deflated.zip"}) {
    SCOPED_TRACE(archive);
    fs::remove_all(Out());
    const host::CallOutcome outcome = Call("ExtractArc", {dir / archive, Out()});
    EXPECT_TRUE(outcome.ok) << host::Utf8(outcome.error);
    EXPECT_TRUE(OutTree() == TreeOfEntries(entries));
  }
  std::string zip = StoredZip(entries);
  const size_t at = zip.find(entries.back().second.substr(0, 4096));
  ASSERT_NE(at, std::string::npos);
  zip[at + (4 << 20)] = static_cast<char>(zip[at + (4 << 20)] ^ 0x55);
  WriteFile(dir / "damaged.zip", zip);
  fs::remove_all(Out());
  const host::CallOutcome outcome = Call("ExtractArc", {dir / "damaged.zip", Out()});
  EXPECT_EQ(ErrorOf(outcome), "Archive \"" + (dir / "damaged.zip") +
                                  "\" was not fully extracted: " + ShownItemName("big/large.bin") +
                                  ": CRC error");
  Tree expected = TreeOfEntries(entries);
  expected.erase("big/large.bin");
  EXPECT_TRUE(OutTree() == expected);
}

// A nested zip's items on several threads, the last of them in the zip's own place: it is put
// there once the zip is gone, as one thread would, then found as no archive and kept.
TEST_F(LargeZipTest, ANestedZipOnThreadsReplacesItselfOnceGone) {
  Entries entries = ManyItems();
  Zip("a.zip", {{"sub/inner.zip", ReadFile(ToolFile("nested_replacing_itself/inner.zip"))}});
  const host::CallOutcome outcome = Call("ExtractArc", {dir / "a.zip", Out()});
  EXPECT_EQ(ErrorOf(outcome), "Archive \"" + (dir / "a.zip") +
                                  "\" was not fully extracted: kept nested archive " +
                                  ShownItemName("sub/inner.zip") +
                                  ": "
                                  "cannot open the file as an archive");
  Tree expected = TreeOfEntries(entries);
  expected["sub/"] = "";
  expected["sub/inner.zip"] = "replacement";
  EXPECT_TRUE(OutTree() == expected);
}

// A zip of more entries than a window of its central directory (16,384) is read a piece of it
// at a time: a window after another where items meet, else on a lane of pieces a thread. Three
// windows here, the last one short; items of 1 KiB, so that the threads share the work.
using WindowedZipTest = ExtractionTest;
constexpr int kWindowedItems = 40000;

Entries WindowedItems() {
  Entries entries;
  for (int i = 0; i < kWindowedItems; ++i) {
    entries.emplace_back(
        SpreadItemName("w", i, 100),
        "item " + std::to_string(i) + "\n" + std::string(1024, static_cast<char>('a' + i % 26)));
  }
  return entries;
}

/// The zip with an archive comment after its end record.
std::string WithComment(std::string zip, const std::string& comment) {
  zip[zip.size() - 2] = static_cast<char>(comment.size() & 0xFF);
  zip[zip.size() - 1] = static_cast<char>(comment.size() >> 8);
  return zip + comment;
}

TEST_F(WindowedZipTest, EveryItemOfEveryWindowArrives) {
  const Entries entries = WindowedItems();
  const std::string zip = StoredZip(entries);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"the directory in the items' order", zip},
      {"the directory in another order than the items", WithDirectoryReversed(zip)},
      {"an archive comment", WithComment(zip, "a remark")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "a.zip", c.bytes);
    fs::remove_all(Out());
    const host::CallOutcome outcome = Call("ExtractArc", {dir / "a.zip", Out()});
    EXPECT_TRUE(outcome.ok) << host::Utf8(outcome.error);
    EXPECT_TRUE(OutTree() == TreeOfEntries(entries));
  }
}

TEST_F(WindowedZipTest, OrderAcrossWindowsDecidesWhereItemsMeet) {
  // An item of the first window, and one of the last at its place: the later wins.
  Entries entries = WindowedItems();
  const std::string replaced = entries[kWindowedItems - 3].first;
  entries[kWindowedItems - 3] = {entries[3].first, "the later one"};
  WriteFile(dir / "a.zip", StoredZip(entries));
  host::CallOutcome outcome = Call("ExtractArc", {dir / "a.zip", Out()});
  EXPECT_TRUE(outcome.ok) << host::Utf8(outcome.error);
  EXPECT_EQ(ReadFile(fs::path(Out()) / entries[3].first), "the later one");
  EXPECT_FALSE(fs::exists(fs::path(Out()) / replaced));

  // A file of the first window where an item of the second needs a directory.
  entries = WindowedItems();
  entries[5] = {"w5/x", "a file"};
  entries[20000] = {"w5/x/y.bin", "below it"};
  WriteFile(dir / "a.zip", StoredZip(entries));
  fs::remove_all(Out());
  outcome = Call("ExtractArc", {dir / "a.zip", Out()});
  EXPECT_EQ(ErrorOf(outcome), FileInTheWay(dir / "a.zip", "w5/x/y.bin", "w5/x"));
  EXPECT_EQ(ReadFile(fs::path(Out()) / "w5/x"), "a file");
  // The windows after the skipped item's are extracted too.
  for (int i = 0; i < kWindowedItems; ++i) {
    if (i == 20000) continue;
    ASSERT_TRUE(fs::exists(fs::path(Out()) / entries[i].first)) << entries[i].first;
  }
}

TEST_F(WindowedZipTest, FailuresInEveryWindowAreReportedInItemOrder) {
  const Entries entries = WindowedItems();
  std::string zip = StoredZip(entries);
  // The stored data changes, the checksum does not.
  const int damaged[] = {2, 20000, kWindowedItems - 2};
  for (const int item : damaged) {
    const size_t at = zip.find(entries[item].second);
    ASSERT_NE(at, std::string::npos);
    zip[at + 100] = static_cast<char>(zip[at + 100] ^ 0x55);
  }
  WriteFile(dir / "a.zip", zip);
  // A folder in the place of an item of the second window: that item is skipped, in its
  // order, and every other comes out.
  fs::create_directories(fs::path(Out()) / entries[25000].first);
  host::CallOutcome outcome = Call("ExtractArc", {dir / "a.zip", Out()});
  EXPECT_NE(ErrorOf(outcome).find(ShownItemName(entries[20000].first) + ": CRC error; " +
                                  ShownItemName(entries[25000].first) +
                                  ": a folder stands in its place; "),
            std::string::npos)
      << ErrorOf(outcome);
  for (int i = 0; i < kWindowedItems; ++i) {
    if (i == 2 || i == 20000 || i == kWindowedItems - 2) continue;
    ASSERT_EQ(fs::is_regular_file(fs::path(Out()) / entries[i].first), i != 25000)
        << entries[i].first;
  }

  fs::remove_all(Out());
  outcome = Call("ExtractArc", {dir / "a.zip", Out()});
  EXPECT_EQ(ErrorOf(outcome), "Archive \"" + (dir / "a.zip") + "\" was not fully extracted: " +
                                  ShownItemName(entries[2].first) + ": CRC error; " +
                                  ShownItemName(entries[20000].first) + ": CRC error; " +
                                  ShownItemName(entries[kWindowedItems - 2].first) + ": CRC error");
  Tree expected = TreeOfEntries(entries);
  for (const int item : damaged) expected.erase(entries[item].first);
  EXPECT_TRUE(OutTree() == expected);
}

/// Where the local header of item i of WindowedItems begins in a stored zip of them.
size_t LocalHeaderOf(const std::string& zip, const Entries& entries, int i) {
  return zip.find(entries[i].first + entries[i].second.substr(0, 8)) - 30;
}

/// Where the central directory entry of item i of WindowedItems begins.
size_t DirectoryEntryOf(const std::string& zip, const Entries& entries, int i) {
  const size_t directory = Le(zip, zip.size() - 6, 4);
  const std::string name = entries[i].first;
  // The name is followed by the next entry or by the end record.
  size_t at = zip.find(name + "PK\x01\x02", directory);
  if (at == std::string::npos) at = zip.find(name + "PK\x05\x06", directory);
  return at - 46;
}

TEST_F(WindowedZipTest, DamagedHeadersAreReportedOnceWhereverTheyLie) {
  const Entries entries = WindowedItems();
  const std::string intact = StoredZip(entries);
  const struct {
    const char* name;
    int item;
    // Gives the offset of the byte to change, whose bits the mask flips.
    size_t (*at)(const std::string&, const Entries&, int);
    char mask;
  } cases[] = {
      // The first entry would lead every piece of the directory read apart.
      {"the first item's local signature", 0,
       [](const std::string& zip, const Entries& e, int i) { return LocalHeaderOf(zip, e, i) + 1; },
       0x01},
      // The directory's entry says its local header begins a byte later.
      {"the offset of a window's first item", 16384,
       [](const std::string& zip, const Entries& e, int i) {
         return DirectoryEntryOf(zip, e, i) + 42;
       },
       0x01},
      {"the size in a local header of the last window", 30000,
       [](const std::string& zip, const Entries& e, int i) {
         return LocalHeaderOf(zip, e, i) + 18;
       },
       0x04},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string zip = intact;
    const size_t at = c.at(zip, entries, c.item);
    ASSERT_LT(at, zip.size());
    zip[at] = static_cast<char>(zip[at] ^ c.mask);
    WriteFile(dir / "a.zip", zip);
    fs::remove_all(Out());
    const host::CallOutcome outcome = Call("ExtractArc", {dir / "a.zip", Out()});
    EXPECT_EQ(ErrorOf(outcome), "Archive \"" + (dir / "a.zip") + "\" was not fully extracted: " +
                                    ShownItemName(entries[c.item].first) + ": headers error");
    Tree expected = TreeOfEntries(entries);
    expected.erase(entries[c.item].first);
    EXPECT_TRUE(OutTree() == expected);
  }
}

// Where the build decodes deflated items itself, it does so only for items whose reading
// cannot differ from the engine's: whatever is altered in an item, it comes out, or fails, as
// the engine reads it (tests/data/archives/make_deflated_windowed_zip.py lists the changes),
// in a zip read a window at a time and in one read whole through slices of its directory.
TEST_F(WindowedZipTest, DeflatedItemsComeOutAsTheEngineReadsThem) {
  for (const auto& [zip, items] :
       {std::pair{"a.zip", kWindowedItems}, std::pair{"small.zip", 3000}}) {
    SCOPED_TRACE(zip);
    CopyToolFile(std::string("deflated_windowed/") + zip, dir / "a.zip");
    fs::remove_all(Out());
    const host::CallOutcome outcome = Call("ExtractArc", {dir / "a.zip", Out()});
    // The item of the 40,000 given, among these items.
    const auto at = [items = items](int item) { return item < 100 ? item : item * items / 40000; };
    const auto shown = [&](int item) { return ShownItemName(SpreadItemName("w", at(item), 100)); };
    EXPECT_EQ(ErrorOf(outcome), "Archive \"" + (dir / "a.zip") +
                                    "\" was not fully extracted: " + shown(2) + ": CRC error; " +
                                    shown(20000) + ": headers error; " + shown(25000) +
                                    ": data error; " + shown(37000) + ": headers error; " +
                                    shown(39000) + ": CRC error");
    const std::set<int> failed{at(2), at(20000), at(25000), at(37000), at(39000)};
    Entries entries = WindowedItems();
    entries.resize(items);
    entries[at(35000)].second = std::string(100, 'A');
    Tree expected = TreeOfEntries(entries);
    for (const int i : failed) expected.erase(entries[i].first);
    EXPECT_TRUE(OutTree() == expected);
  }
}

void SetLe32(std::string& bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

/// A stored zip of that many items ("d<i % 50>/f<i>", half a KiB each) whose end record's
/// comment holds a second end record, which sends a reader that takes it to a second central
/// directory: the same names, other data ("B" where the first has "A"). The second record is
/// the last in the file; the first is the one whose comment ends the file.
std::string ZipOfTwoDirectories(int items) {
  const auto zip_of = [items](char variant) {
    Entries entries;
    for (int i = 0; i < items; ++i) {
      entries.emplace_back(SpreadItemName("d", i, 50), std::string(1, variant) + " item " +
                                                           std::to_string(i) + "\n" +
                                                           std::string(500, variant));
    }
    return StoredZip(entries);
  };
  const std::string a = zip_of('A');
  const std::string b = zip_of('B');
  const size_t a_directory = Le(a, a.size() - 6, 4);
  const size_t b_directory = Le(b, b.size() - 6, 4);
  std::string b_entries = b.substr(b_directory, b.size() - 22 - b_directory);
  for (size_t at = 0; at < b_entries.size();) {  // B's items come after A's
    SetLe32(b_entries, at + 42, static_cast<uint32_t>(Le(b_entries, at + 42, 4) + a_directory));
    at += 46 + Le(b_entries, at + 28, 2);
  }
  std::string zip = a.substr(0, a_directory) + b.substr(0, b_directory) + b_entries;
  std::string b_end = b.substr(b.size() - 22);
  SetLe32(b_end, 16, static_cast<uint32_t>(a_directory));  // where B's directory now begins
  std::string a_end = a.substr(a.size() - 22);
  SetLe32(a_end, 16, static_cast<uint32_t>(zip.size()));
  zip += a.substr(a_directory, a.size() - 22 - a_directory);
  const std::string comment = b_end + "x";  // B's record does not end the file
  a_end[20] = static_cast<char>(comment.size());
  return zip + a_end + comment;
}

TEST_F(WindowedZipTest, AZipOfTwoDirectoriesIsReadAsTheEngineReadsIt) {
  // Up to a window's entries the engine reads the zip whole, its items on several threads;
  // beyond, a window at a time. Either way the items and the damage are the engine's, as the
  // engine's own program gives them.
  for (const int items : {16384, 16385}) {
    SCOPED_TRACE(items);
    WriteFile(dir / "a.zip", ZipOfTwoDirectories(items));
    fs::remove_all(Out());
    fs::remove_all(dir / "tool");
    const host::CallOutcome outcome = Call("ExtractArc", {dir / "a.zip", Out()});
    const SevenZipRun tool = RunSevenZip({"x", "-y", "-o" + (dir / "tool")}, dir / "a.zip");
    EXPECT_EQ(tool.status, 2) << tool.output;
    EXPECT_NE(tool.output.find("Headers Error"), std::string::npos) << tool.output;
    EXPECT_EQ(ErrorOf(outcome),
              "Archive \"" + (dir / "a.zip") + "\" was not fully extracted: headers error");
    const Tree tree = OutTree();
    EXPECT_EQ(tree.size(), items + 50u);
    EXPECT_TRUE(tree == TreeOf(dir.path() / "tool"));
    EXPECT_EQ(ReadFile(fs::path(Out()) / "d7/f16357").substr(0, 13), "B item 16357\n");
  }
}

using SolidSevenZipTest = ExtractionTest;

// A solid 7z is decoded on the engine's threads while its files are made on another: they
// come out whole, and a failure ends the call where it would one item at a time.
TEST_F(SolidSevenZipTest, ItemsAreMadeInOrderWhileTheEngineDecodes) {
  const Entries entries = ManyItems();
  CopyToolFile("many_items/a.7z", dir.path() / "a.7z");
  host::CallOutcome outcome = Call("ExtractArc", {dir / "a.7z", Out()});
  EXPECT_TRUE(outcome.ok) << host::Utf8(outcome.error);
  EXPECT_TRUE(OutTree() == TreeOfEntries(entries));

  // The files in the archive's order.
  const SevenZipRun listing = RunSevenZip({"l", "-ba", "-slt"}, dir.path() / "a.7z");
  ASSERT_EQ(listing.status, 0);
  std::vector<std::string> files;
  std::istringstream lines(listing.output);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("Path = ", 0) == 0 && line.find(".bin") != std::string::npos) {
      files.push_back(line.substr(7));
    }
  }
  ASSERT_EQ(files.size(), entries.size());
  const size_t blocked = files.size() / 2;
  fs::remove_all(Out());
  fs::create_directories(fs::path(Out()) / files[blocked]);
  outcome = Call("ExtractArc", {dir / "a.7z", Out()});
  EXPECT_EQ(ErrorOf(outcome), "Archive \"" + (dir / "a.7z") + "\" was not fully extracted: " +
                                  ShownItemName(files[blocked]) + ": a folder stands in its place");
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(fs::is_regular_file(fs::path(Out()) / files[i]), i != blocked) << files[i];
  }
}

#ifndef _WIN32
// A write that fails in the middle of the files (a file size limit between the items' sizes,
// as a full disk would): the call ends with that file's error, the files before it in the
// archive are there whole, none after it, and no temporary, whatever the threads that write.
TEST_F(SolidSevenZipTest, AFailingWriteLeavesTheFilesBeforeItAndNoneAfter) {
  const std::string grown = "d0/f160.bin";  // 120 KiB; every other item 40 KiB
  std::map<std::string, std::string> contents;
  for (const auto& [name, content] : ManyItems()) contents[name] = content;
  contents[grown] = contents[grown] + contents[grown] + contents[grown];
  for (const char* archive : {"a.7z", "a.tar"}) {
    SCOPED_TRACE(archive);
    CopyToolFile("one_item_grown/" + std::string(archive), dir.path() / archive);
    const SevenZipRun listing = RunSevenZip({"l", "-ba", "-slt"}, dir.path() / archive);
    ASSERT_EQ(listing.status, 0);
    Tree expected;  // the files before the grown one in the archive's order
    std::istringstream lines(listing.output);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("Path = ", 0) != 0 || line.find(".bin") == std::string::npos) continue;
      const std::string name = line.substr(7);
      if (name == grown) break;
      expected[name] = contents.at(name);
    }
    ASSERT_GT(expected.size(), 0u);
    ASSERT_LT(expected.size(), contents.size() - 1);
    fs::remove_all(Out());
    const std::string command = "bash -c 'trap \"\" XFSZ; ulimit -f 64; exec \"" DORVANE_BINARY_DIR
                                "/dorvane\" --quiet ExtractArc \"$0\" \"$1\"' " +
                                Quoted(dir / archive) + " " + Quoted(Out()) + " 2>" +
                                Quoted(dir / "stderr");
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadFile(dir.path() / "stderr"),
              "Cannot write file \"" + (fs::path(Out()) / grown).string() + "\". File too large\n");
    Tree files = OutTree();
    std::erase_if(files, [](const auto& entry) { return entry.first.back() == '/'; });
    EXPECT_TRUE(files == expected) << files.size() << " files, " << expected.size() << " expected";
  }
}
#endif

using NestedPassTest = ExtractionTest;

// Nested zip k of a pass: a folder of its own, n<k>/, with three files.
Entries NestedItems(int k) {
  Entries items;
  for (int f = 0; f < 3; ++f) {
    items.emplace_back("n" + std::to_string(k) + "/f" + std::to_string(f) + ".txt",
                       "archive " + std::to_string(k) + " file " + std::to_string(f));
  }
  return items;
}

TEST_F(NestedPassTest, ArchivesOfOnePassAllExpand) {
  Entries top;
  Tree expected;
  for (int k = 0; k < 12; ++k) {
    const Entries items = NestedItems(k);
    top.emplace_back("inner" + std::to_string(k) + ".zip", StoredZip(items));
    for (const auto& [name, content] : items) expected[name] = content;
    expected["n" + std::to_string(k) + "/"] = "";
  }
  top.emplace_back("bad.zip", "not an archive at all");
  expected["bad.zip"] = "not an archive at all";
  WriteFile(dir / "a.zip", StoredZip(top));
  EXPECT_EQ(ErrorOf(Call("ExtractArc", {dir / "a.zip", Out()})),
            "Archive \"" + (dir / "a.zip") +
                "\" was not fully extracted: kept nested archive bad.zip: cannot open the file as "
                "an archive");
  EXPECT_TRUE(OutTree() == expected);
}

TEST_F(NestedPassTest, ArchivesThatMeetKeepTheirOrder) {
  // Each holds same.txt, and an unsafe item that keeps it and names it in the error, in the
  // order the archives were extracted: the last one named must be the one whose same.txt
  // stays.
  Entries top;
  for (int k = 0; k < 6; ++k) {
    const std::string name = "inner" + std::to_string(k) + ".zip";
    Entries items = NestedItems(k);
    items.emplace_back("same.txt", name);
    items.emplace_back("../evil.txt", "out of the tree");
    top.emplace_back(name, StoredZip(items));
  }
  WriteFile(dir / "a.zip", StoredZip(top));
  const std::string error = ErrorOf(Call("ExtractArc", {dir / "a.zip", Out()}));
  const std::string last_kept = "kept nested archive ";
  const size_t at = error.rfind(last_kept);
  ASSERT_NE(at, std::string::npos) << error;
  const std::string last =
      error.substr(at + last_kept.size(), error.find(':', at) - at - last_kept.size());
  EXPECT_EQ(ReadFile(fs::path(Out()) / "same.txt"), last) << error;
  EXPECT_FALSE(fs::exists(dir.path() / "evil.txt"));
}

// a.zip and b.zip both hold common.txt. The archives of a pass are read in the order of
// their paths, so b.zip's comes last and stays, wherever the two stand among the top
// archive's items (side by side where the items are split between threads, either first, or
// hundreds of items apart) and however the threads that place them and take them early run.
TEST_F(NestedPassTest, ArchivesThatMeetComeOutInTheOrderOfThePassesEveryRun) {
  Entries filler;
  for (int i = 0; i < 800; ++i) {
    filler.emplace_back("filler/f" + std::to_string(i) + ".bin",
                        std::string(16 * 1024, static_cast<char>('a' + i % 26)));
  }
  const auto inner = [](const std::string& letter) {
    Entries items = {{"common.txt", letter}};
    for (int f = 0; f < 40; ++f) {
      items.emplace_back(letter + "/f" + std::to_string(f), std::string(8 * 1024, letter[0]));
    }
    return StoredZip(items);
  };
  const std::string a = inner("A");
  const std::string b = inner("B");
  const struct {
    size_t a_at;
    size_t b_at;
  } layouts[] = {{99, 100}, {100, 99}, {200, 201}, {401, 400}, {0, 401}, {401, 0}, {300, 702}};
  for (const auto& layout : layouts) {
    Entries top = filler;
    // The later position first, so that the earlier one stays where it is meant to be.
    const bool a_later = layout.a_at > layout.b_at;
    top.insert(top.begin() + static_cast<std::ptrdiff_t>(a_later ? layout.a_at : layout.b_at),
               {a_later ? "a.zip" : "b.zip", a_later ? a : b});
    top.insert(top.begin() + static_cast<std::ptrdiff_t>(a_later ? layout.b_at : layout.a_at),
               {a_later ? "b.zip" : "a.zip", a_later ? b : a});
    WriteFile(dir / "top.zip", StoredZip(top));
    for (int run = 0; run < 10; ++run) {
      SCOPED_TRACE("a.zip at " + std::to_string(layout.a_at) + ", b.zip at " +
                   std::to_string(layout.b_at) + ", run " + std::to_string(run));
      fs::remove_all(Out());
      ASSERT_EQ(ErrorOf(Call("ExtractArc", {dir / "top.zip", Out()})), "(success)");
      EXPECT_EQ(ReadFile(fs::path(Out()) / "common.txt"), "B");
      EXPECT_TRUE(fs::is_regular_file(fs::path(Out()) / "A" / "f39"));
      EXPECT_FALSE(fs::exists(fs::path(Out()) / "a.zip"));
      EXPECT_FALSE(fs::exists(fs::path(Out()) / "b.zip"));
    }
  }
}

TEST_F(NestedPassTest, AFileErrorInOneArchiveEndsTheCallAfterTheOthers) {
  Entries top;
  for (int k = 0; k < 8; ++k) {
    Entries items = NestedItems(k);
    // An item of inner5.zip without a path: its place is the output directory itself.
    if (k == 5) items.insert(items.begin() + 1, {"", "nameless"});
    top.emplace_back("inner" + std::to_string(k) + ".zip", StoredZip(items));
  }
  WriteFile(dir / "a.zip", StoredZip(top));
  const std::string error = ErrorOf(Call("ExtractArc", {dir / "a.zip", Out()}));
  EXPECT_EQ(error.rfind("Cannot create file \"", 0), 0u) << error;
  for (int k = 0; k < 8; ++k) {
    if (k == 5) continue;
    for (const auto& [name, content] : NestedItems(k)) {
      EXPECT_EQ(ReadFile(fs::path(Out()) / name), content) << name;
    }
  }
}

}  // namespace
}  // namespace dorvane::testing
