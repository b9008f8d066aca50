// Volume sets read through the readers the library picks: RAR sets (both numberings) and
// cabinet sets, complete, opened from a later volume, and with a volume missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_factory.h"
#include "archive/archive_format.h"
#include "archive/volume_names.h"
#include "archive_file_extraction.h"
#include "library_fixture.h"

namespace dorvane {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunTool;
using testing::TempDir;

const fs::path kSource = DORVANE_SOURCE_DIR;

// The tests index volumes 0, 1 and 2 without a check and compare the list of the others whole, so
// each set must have exactly three.
struct SetCase {
  const char* name;
  ArchiveFormat format;
  std::vector<const char*> volumes;  // in order
};

// Each name becomes part of a test name, so it must be unique and hold only letters, digits and
// underscores.
const SetCase kSets[] = {
    {"rar5", ArchiveFormat::kRar, {"rar5.part1.rar", "rar5.part2.rar", "rar5.part3.rar"}},
    {"rar4_new_numbering",
     ArchiveFormat::kRar,
     {"rar4.part1.rar", "rar4.part2.rar", "rar4.part3.rar"}},
    {"rar4_old_numbering", ArchiveFormat::kRar, {"old.rar", "old.r00", "old.r01"}},
    {"cab", ArchiveFormat::kCab, {"set1.cab", "set2.cab", "set3.cab"}},
};

void PrintTo(const SetCase& set, std::ostream* os) {
  *os << set.name;
}

class VolumeSetTest : public ::testing::TestWithParam<SetCase> {
 protected:
  // Builds the sets anew in a fresh folder for each test, so a test can delete or replace volumes
  // without harming the next one.
  void SetUp() override {
    RunTool("python3 " + (kSource / "tests/data/archives/make_rar_volumes.py").string() + " '" +
            sets.path().string() + "'");
    // Copies, since a test that removes set2.cab must not touch the one in the source tree.
    for (const char* cab : {"set1.cab", "set2.cab", "set3.cab"}) {
      fs::copy_file(kSource / "tests/data/cab" / cab, sets.path() / cab);
    }
  }

  testing::ExtractionReport Extract(const char* volume) {
    const std::unique_ptr<ArchiveReader> reader = NewArchiveReader(GetParam().format);
    return testing::ExtractArchiveFile(*reader, (sets.path() / volume).string(),
                                       out.path().string());
  }

  std::string Path(const char* volume) const { return (sets.path() / volume).string(); }

  // Kept apart from out, so that an empty out means that nothing was extracted.
  TempDir sets;
  TempDir out;
};

/// True when the report names a fault of the whole archive with that reason.
bool HasArchiveFault(const testing::ExtractionReport& report, const std::string& reason) {
  for (const ExtractionProblem& problem : report.problems) {
    if (problem.subject.empty() && problem.reason == reason) return true;
  }
  return false;
}

// The bytes expected in big.bin. The term i * 7 alone would repeat every 256 bytes; i / 251 shifts
// the sequence, so a block lost, doubled or swapped where volumes meet shows up. Byte 1 is 7, and
// byte 251 is (1757 + 1) & 0xFF = 222.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

TEST_P(VolumeSetTest, TheFirstVolumeReadsTheWholeSet) {
  const SetCase& set = GetParam();
  const testing::ExtractionReport report = Extract(set.volumes[0]);
  EXPECT_TRUE(report.opened);
  EXPECT_TRUE(report.complete);
  EXPECT_FALSE(report.missing_volume);
  EXPECT_FALSE(report.later_volume);
  EXPECT_EQ(report.other_volumes,
            (std::vector<std::string>{Path(set.volumes[1]), Path(set.volumes[2])}));
  const size_t big = set.format == ArchiveFormat::kCab ? 120000 : 40000;
  EXPECT_EQ(ReadFile(out.path() / "big.bin"), Pattern(big));
  EXPECT_EQ(ReadFile(out.path() / "small.txt"), "small\n");
}

TEST_P(VolumeSetTest, AMissingVolumeMakesTheSetIncomplete) {
  const SetCase& set = GetParam();
  // Only the middle volume goes: the third is still there, and its presence must not make the set
  // pass as complete.
  fs::remove(sets.path() / set.volumes[1]);
  const testing::ExtractionReport report = Extract(set.volumes[0]);
  EXPECT_FALSE(report.complete);
  EXPECT_TRUE(report.missing_volume);
  EXPECT_TRUE(HasArchiveFault(report, kMissingVolumeFault));
}

TEST_P(VolumeSetTest, AVolumeThatIsAPipeOrALinkIsMissing) {
  const SetCase& set = GetParam();
  // A pipe would block the reader for good; a link may lead anywhere.
  for (const char* kind : {"mkfifo", "ln -s /dev/zero"}) {
    SCOPED_TRACE(kind);
    // The first pass removes the real volume and the second the pipe of the first; both commands
    // need the name to be free.
    fs::remove(sets.path() / set.volumes[1]);
    RunTool(std::string(kind) + " '" + Path(set.volumes[1]) + "'");
    const testing::ExtractionReport report = Extract(set.volumes[0]);
    EXPECT_FALSE(report.complete);
    EXPECT_TRUE(report.missing_volume);
  }
}

TEST_P(VolumeSetTest, ALaterVolumeIsNeverReadAlone) {
  const SetCase& set = GetParam();
  const testing::ExtractionReport report = Extract(set.volumes[1]);
  if (set.format == ArchiveFormat::kCab) {
    // A cabinet names its neighbours both ways: the engine reads the set from its start.
    EXPECT_TRUE(report.complete);
    EXPECT_FALSE(report.later_volume);
    EXPECT_EQ(report.other_volumes,
              (std::vector<std::string>{Path(set.volumes[0]), Path(set.volumes[2])}));
    EXPECT_EQ(fs::file_size(out.path() / "big.bin"), 120000u);
    // What follows holds for RAR only, where a later volume is refused and nothing is written.
    return;
  }
  EXPECT_FALSE(report.complete);
  EXPECT_TRUE(report.later_volume);
  EXPECT_TRUE(HasArchiveFault(report, kLaterVolumeFault));
  EXPECT_TRUE(fs::is_empty(out.path()));
}

INSTANTIATE_TEST_SUITE_P(Sets, VolumeSetTest, ::testing::ValuesIn(kSets),
                         [](const auto& info) { return std::string(info.param.name); });

// An item named like a volume of its own set, extracted beside the set: the volume stays.
TEST(VolumeSetTrapTest, ItemsNeverOverwriteTheVolumesBeingRead) {
  TempDir sets;
  RunTool("python3 " + (kSource / "tests/data/archives/make_rar_volumes.py").string() + " '" +
          sets.path().string() + "'");
  const std::string second = ReadFile(sets.path() / "trap.part2.rar");
  const std::unique_ptr<ArchiveReader> reader = NewArchiveReader(ArchiveFormat::kRar);
  testing::ExtractArchiveFile(*reader, (sets.path() / "trap.part1.rar").string(),
                              sets.path().string());
  // A plain comparison instead of EXPECT_EQ keeps a failure from printing the binary volume.
  EXPECT_TRUE(ReadFile(sets.path() / "trap.part2.rar") == second) << "the volume was overwritten";
  // Shows that the extraction ran: a reader that refused the set would leave the volume alone too.
  EXPECT_EQ(ReadFile(sets.path() / "big.bin").size(), 40000u);
}

TEST(VolumeNamesTest, NextAndLaterRarVolumes) {
  // An empty next means that no name can follow. New numbering keeps its leading zeros and grows
  // when it must: part09 gives part10, PART9 gives PART10. Old numbering passes from r99 to s00
  // and ends at z99. In part2.rar no dot stands before part, so it counts as the first volume of
  // an old set.
  const struct {
    const char* name;
    const char* next;
    bool later;
  } cases[] = {
      {"a.part1.rar", "a.part2.rar", false},
      {"a.part09.rar", "a.part10.rar", true},
      {"a.PART9.RAR", "a.PART10.RAR", true},
      {"a.part001.rar", "a.part002.rar", false},
      {"a.rar", "a.r00", false},
      {"A.RAR", "A.R00", false},
      {"a.r00", "a.r01", true},
      {"a.r09", "a.r10", true},
      {"a.r99", "a.s00", true},
      {"a.z99", "", true},
      {"a.zip", "", false},
      {"part2.rar", "part2.r00", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NextRarVolumeName(c.name), c.next);
    EXPECT_EQ(IsLaterRarVolumeName(c.name), c.later);
  }
}

TEST(VolumeNamesTest, NextArjVolumes) {
  // The numbers run from a01 to a99 with the letter's case kept; a99 has no successor, and a00
  // gives none either.
  const struct {
    const char* name;
    const char* next;
  } cases[] = {
      {"a.arj", "a.a01"}, {"A.ARJ", "A.A01"}, {"a.a01", "a.a02"},
      {"a.A09", "a.A10"}, {"a.a98", "a.a99"}, {"a.a99", ""},
      {"a.a00", ""},      {"a.zip", ""},      {"arj", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NextArjVolumeName(c.name), c.next);
  }
  // The length is given because the fourth byte is zero: built from the literal alone, the string
  // would end after three bytes.
  const std::string volume_header("\x60\xEA\x29\x00\x22\x0B\x01\x02\x14", 9);
  EXPECT_TRUE(ArjAnnouncesNextVolume(volume_header));
  // Differs from the header above only in bit 0x04 of the ninth byte, which decides the answer.
  EXPECT_FALSE(ArjAnnouncesNextVolume(std::string("\x60\xEA\x29\x00\x22\x0B\x01\x02\x10", 9)));
  // Eight bytes end just before the one that decides, so the answer must be no.
  EXPECT_FALSE(ArjAnnouncesNextVolume(volume_header.substr(0, 8)));
  EXPECT_FALSE(ArjAnnouncesNextVolume("PK\x03\x04\x14\x00\x00\x00\x14"));
}

}  // namespace
}  // namespace dorvane
