// Volume sets met in the output tree: each set is read once, from its first volume, and goes
// as a whole once it came out complete; a set that cannot be read whole stays as it was and
// is reported. The sets are made by the real tools (tool_files.sh, recipe volume_sets), and
// what they extract is compared with what the best tool for each extracts (arj for ARJ).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_test_util.h"
#include "library_fixture.h"

namespace dorvane::testing {
namespace {

namespace fs = std::filesystem;

struct SetCase {
  const char* name;                  // of the set's folder in the recipe
  std::vector<const char*> volumes;  // in the set's order
  const char* read_from;  // the volume the set is read from: where it starts, or ends for zip
  // The later volumes met as archives when the first is missing (".r01" is no archive's name).
  std::vector<const char*> found_later;
};

void PrintTo(const SetCase& set, std::ostream* os) {
  *os << set.name;
}

const SetCase kSets[] = {
    {"rar5",
     {"s.part1.rar", "s.part2.rar", "s.part3.rar"},
     "s.part1.rar",
     {"s.part2.rar", "s.part3.rar"}},
    {"old_rar", {"old.rar", "old.r00", "old.r01"}, "old.rar", {"old.r00"}},
    {"split_zip", {"s.z01", "s.z02", "s.zip"}, "s.zip", {}},
    {"cab", {"set1.cab", "set2.cab", "set3.cab"}, "set1.cab", {"set2.cab", "set3.cab"}},
    {"arj", {"s.arj", "s.a01", "s.a02", "s.a03"}, "s.arj", {}},
};

/// The kept-archive failure of a volume in the folder "in" of the output tree.
std::string KeptFailure(const std::string& volume, const std::string& reason) {
  return "kept nested archive " + Utf8Text(fs::path("in") / volume) + ": " + reason;
}

constexpr const char* kLaterWithoutFirst =
    "it is a later volume of a set whose first volume was not extracted";

class NestedVolumeSetTest : public ExtractionTest, public ::testing::WithParamInterface<SetCase> {
 protected:
  fs::path Volume(const char* name) const {
    return ToolFile(std::string("volume_sets/sets/") + GetParam().name + "/" + name);
  }
  /// What the best tool for the set extracts from it.
  Tree Expected() const {
    return TreeOf(ToolFile(std::string("volume_sets/") + GetParam().name + ".expected"));
  }
  /// outer.zip holding the volumes (all but the one left out) in its folder "in", the last
  /// first: the order they are met in must not matter.
  void ZipVolumes(const char* left_out = nullptr) {
    Tree files;
    for (const char* volume : GetParam().volumes) {
      if (left_out == nullptr || std::string(volume) != left_out) {
        files["in/" + std::string(volume)] = ReadFile(Volume(volume));
      }
    }
    Zip("outer.zip", files);
  }
  /// Every volume but the one left out lies in out/in just as the tool wrote it.
  void ExpectVolumesKept(const char* left_out) {
    for (const char* volume : GetParam().volumes) {
      if (std::string(volume) == left_out) continue;
      SCOPED_TRACE(volume);
      const fs::path kept = dir.path() / "out" / "in" / volume;
      ASSERT_TRUE(fs::exists(kept));
      EXPECT_TRUE(ReadFile(kept) == ReadFile(Volume(volume))) << "the volume changed";
    }
  }
  /// ExtractArc of outer.zip succeeds, leaving the set's items and the empty folder "in".
  void ExpectTheSetExtractedAndGone() {
    const auto outcome = Call("ExtractArc", {dir / "outer.zip", Out()});
    ASSERT_TRUE(outcome.ok) << ErrorOf(outcome);
    Tree expected = Expected();
    expected["in/"] = "";
    EXPECT_EQ(OutTree(), expected);
  }
  /// Nothing but whole items in the tree: an item the set holds is there whole or not at all.
  void ExpectOnlyWholeItems() {
    const Tree expected = Expected();
    for (const auto& [name, content] : OutTree()) {
      if (name.rfind("in/", 0) == 0 || name == "in/") continue;
      SCOPED_TRACE(name);
      ASSERT_EQ(expected.count(name), 1u);
      EXPECT_TRUE(expected.at(name) == content) << "a cut item";
    }
  }
};

TEST_P(NestedVolumeSetTest, ACompleteSetExtractsOnceAndAllItsVolumesGo) {
  ZipVolumes();
  ExpectTheSetExtractedAndGone();
}

TEST_P(NestedVolumeSetTest, ASetMissingAVolumeStaysWholeAndIsReported) {
  const SetCase& set = GetParam();
  const char* missing = set.volumes[1];
  ZipVolumes(missing);
  const std::string error = ErrorOf(Call("ExtractArc", {dir / "outer.zip", Out()}));
  EXPECT_NE(error.find(KeptFailure(set.read_from, "")), std::string::npos) << error;
  EXPECT_NE(error.find("a volume of the set is missing"), std::string::npos) << error;
  ExpectVolumesKept(missing);
  ExpectOnlyWholeItems();
}

TEST_P(NestedVolumeSetTest, LaterVolumesWithoutTheirFirstAreKeptAndReported) {
  const SetCase& set = GetParam();
  if (set.found_later.empty()) GTEST_SKIP() << "its later volumes are no archives by name";
  ZipVolumes(set.volumes[0]);
  const std::string error = ErrorOf(Call("ExtractArc", {dir / "outer.zip", Out()}));
  // Each is reported once, in the order the tree was scanned.
  std::vector<std::string> failures;
  for (const char* volume : set.found_later) {
    failures.push_back(KeptFailure(volume, kLaterWithoutFirst));
  }
  const std::string prefix = "Archive \"" + (dir / "outer.zip") + "\" was not fully extracted: ";
  std::sort(failures.begin(), failures.end());
  bool matched = false;
  do {
    std::string expected = prefix;
    for (size_t i = 0; i < failures.size(); ++i) expected += (i > 0 ? "; " : "") + failures[i];
    matched = matched || error == expected;
  } while (std::next_permutation(failures.begin(), failures.end()));
  EXPECT_TRUE(matched) << error;
  ExpectVolumesKept(set.volumes[0]);
  EXPECT_EQ(OutTree().size(), set.volumes.size());  // in/ and the volumes left
}

TEST_P(NestedVolumeSetTest, AFirstVolumeThatAppearsInALaterPassStillReadsTheSet) {
  const SetCase& set = GetParam();
  // The first volume comes out of an inner archive only after the pass that meets the others.
  Tree files{{"in/inner.zip", ""}};
  Zip("inner.zip", {{std::string("in/") + set.read_from, ReadFile(Volume(set.read_from))}});
  files["in/inner.zip"] = ReadFile(dir.path() / "inner.zip");
  for (const char* volume : set.volumes) {
    if (std::string(volume) != set.read_from) {
      files["in/" + std::string(volume)] = ReadFile(Volume(volume));
    }
  }
  Zip("outer.zip", files);
  ExpectTheSetExtractedAndGone();
}

// The set's first volume comes from the call's archive, the others stood in the output
// directory before: they are not the call's to read or delete, so the set stays as it is.
TEST_P(NestedVolumeSetTest, VolumesThatWereThereBeforeAreNeitherReadNorDeleted) {
  const SetCase& set = GetParam();
  const fs::path in = dir.path() / "out" / "in";
  fs::create_directories(in);
  for (const char* volume : set.volumes) {
    if (std::string(volume) != set.read_from) fs::copy_file(Volume(volume), in / volume);
  }
  Zip("outer.zip", {{std::string("in/") + set.read_from, ReadFile(Volume(set.read_from))}});
  const std::string error = ErrorOf(Call("ExtractArc", {dir / "outer.zip", Out()}));
  const std::string kept = KeptFailure(set.read_from, "its set's volume ");
  EXPECT_NE(error.find(kept), std::string::npos) << error;
  EXPECT_NE(error.find(" was not extracted by this call"), std::string::npos) << error;
  ExpectVolumesKept("");
  EXPECT_EQ(OutTree().size(), set.volumes.size() + 1);  // in/ and the volumes
}

TEST_P(NestedVolumeSetTest, TheSetOfTheTopArchiveInItsOwnOutputDirectoryStays) {
  const SetCase& set = GetParam();
  const fs::path out = dir.path() / "out";
  fs::create_directories(out / "in");
  for (const char* volume : set.volumes) fs::copy_file(Volume(volume), out / "in" / volume);
  const auto outcome =
      Call("ExtractArc", {Utf8Text(out / "in" / set.read_from), Utf8Text(out / "in")});
  ASSERT_TRUE(outcome.ok) << ErrorOf(outcome);
  ExpectVolumesKept("");
  Tree expected = Expected();
  const Tree extracted = TreeOf(out / "in");
  for (const auto& [name, content] : expected) {
    SCOPED_TRACE(name);
    ASSERT_EQ(extracted.count(name), 1u);
    EXPECT_TRUE(extracted.at(name) == content);
  }
  EXPECT_EQ(extracted.size(), expected.size() + set.volumes.size());
}

#ifndef _WIN32
TEST_P(NestedVolumeSetTest, AVolumeThatIsAPipeIsMissing) {
  // A pipe in a volume's place would block the reader for good.
  const SetCase& set = GetParam();
  const fs::path in = dir.path() / "in";
  fs::create_directories(in);
  for (const char* volume : set.volumes) fs::copy_file(Volume(volume), in / volume);
  const char* piped = set.volumes[1];
  fs::remove(in / piped);
  Sh("mkfifo in/" + std::string(piped));
  const std::string error = ErrorOf(Call("ExtractArc", {Utf8Text(in / set.read_from), Out()}));
  EXPECT_NE(error.find("a volume of the set is missing"), std::string::npos) << error;
  EXPECT_EQ(fs::status(in / piped).type(), fs::file_type::fifo);
}
#endif

INSTANTIATE_TEST_SUITE_P(Sets, NestedVolumeSetTest, ::testing::ValuesIn(kSets),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dorvane::testing
