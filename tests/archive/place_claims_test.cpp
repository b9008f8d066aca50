// Where the files of archives land, told apart by their places, and the record of the archives
// a round of extraction wrote, in the one order passes read them in.
#include "archive/place_claims.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/written_places.h"

namespace dorvane {
namespace {

/// A place key of ASCII text.
NativeString Key(const std::string& text) {
  return NativeString(text.begin(), text.end());
}

std::vector<NativeString> Keys(const std::vector<std::string>& texts) {
  std::vector<NativeString> keys;
  for (const std::string& text : texts) keys.push_back(Key(text));
  return keys;
}

TEST(PlaceClaimsTest, ArchivesMeetOnOneFileOrAFileWhereAFolderIsNeeded) {
  const struct {
    const char* label;
    std::vector<std::string> first;
    std::vector<std::string> second;
    bool apart;
  } cases[] = {
      {"other files", {"a.txt"}, {"b.txt"}, true},
      {"one file", {"a.txt"}, {"a.txt"}, false},
      {"files of one folder", {"d/x"}, {"d/y", "d/e/z"}, true},
      {"a file where a folder is needed", {"d"}, {"d/x"}, false},
      {"a folder where a file is", {"d/e/x"}, {"d/e"}, false},
      {"a file twice in one archive", {"a.txt"}, {"b.txt", "b.txt"}, false},
      {"its own file and folder", {"a.txt"}, {"d", "d/x"}, false},
      {"the output directory itself", {"a.txt"}, {""}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    PlaceClaims claims;
    ASSERT_TRUE(claims.ClaimApart(Keys(c.first)));
    EXPECT_EQ(claims.ClaimApart(Keys(c.second)), c.apart);
    // What was claimed stays.
    EXPECT_FALSE(claims.ClaimApart(Keys(c.first)));
  }
}

TEST(PlaceClaimsTest, AnArchiveRefusedClaimsNothing) {
  PlaceClaims claims;
  ASSERT_TRUE(claims.ClaimApart(Keys({"a.txt"})));
  EXPECT_FALSE(claims.ClaimApart(Keys({"b.txt", "d/x", "a.txt"})));
  EXPECT_TRUE(claims.ClaimApart(Keys({"b.txt", "d"})));
}

TEST(PlaceClaimsTest, AClaimWhateverItMeetsHoldsItsPlacesToo) {
  PlaceClaims claims;
  ASSERT_TRUE(claims.ClaimApart(Keys({"common.txt", "a/f"})));
  claims.Claim(Keys({"common.txt", "b/f"}));  // an archive left for later, which meets the first
  EXPECT_FALSE(claims.ClaimApart(Keys({"b/f"})));
  EXPECT_FALSE(claims.ClaimApart(Keys({"b"})));
  EXPECT_TRUE(claims.ClaimApart(Keys({"b/g"})));
}

TEST(WrittenPlacesTest, ArchivesComeInTheOrderOfTheirPlacesAndOtherFilesAreLeftOut) {
  WrittenFiles run_files;
  WrittenPlaces written(run_files);
  const ItemSink::PlacedFile record = written.Recorder();
  const Directory unused;  // the identity is given
  const auto parts = [](const std::vector<std::string>& texts) { return Keys(texts); };
  record(unused, parts({"b.zip"}), FileIdentity{1, 1});
  record(unused, parts({"A", "c.zip"}), FileIdentity{1, 2});
  record(unused, parts({"notes.txt"}), FileIdentity{1, 3});
  record(unused, parts({"s.z01"}), FileIdentity{1, 4});  // a volume's name: no archive
  record(unused, parts({"a.zip"}), FileIdentity{1, 5});
  record(unused, parts({"b.zip"}), FileIdentity{1, 6});  // written there again
  EXPECT_TRUE(written.Holds(parts({"b.zip"}), FileIdentity{1, 1}));
  EXPECT_FALSE(written.Holds(parts({"b.zip"}), FileIdentity{1, 5}));
  // Every file of an archive's or a volume's name counts as the run's; others are not kept.
  for (uint64_t file : {1, 2, 4, 5, 6}) EXPECT_TRUE(run_files.Holds({1, file})) << file;
  EXPECT_FALSE(run_files.Holds({1, 3}));

  const std::vector<WrittenPlaces::Place> places = written.Take();
  ASSERT_EQ(places.size(), 3u);
  // By place, letters folded: "a.zip" before "a/c.zip" ('.' before '/'), then "b.zip".
  EXPECT_EQ(places[0].parts, parts({"a.zip"}));
  EXPECT_EQ(places[1].parts, parts({"A", "c.zip"}));
  EXPECT_EQ(places[2].parts, parts({"b.zip"}));
  EXPECT_EQ(places[2].files, (std::vector<FileIdentity>{{1, 1}, {1, 6}}));
  EXPECT_TRUE(written.Empty());
}

}  // namespace
}  // namespace dorvane
