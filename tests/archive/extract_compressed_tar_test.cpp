// A compressed tar is read straight from its decompressed data: the outcome must be the one
// the tar written out and expanded by the next pass gives, good data or bad.
#include <gtest/gtest.h>

#include "archive_test_util.h"
#include "library_fixture.h"

namespace dorvane::testing {
namespace {

namespace fs = std::filesystem;
using ExtractCompressedTarTest = ExtractionTest;

/// What a call left: the failures after the archive's name, and the output tree.
struct Outcome {
  std::string failures;
  std::map<std::string, std::string> tree;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  out << "failures: \"" << outcome.failures << "\", tree:";
  for (const auto& [name, content] : outcome.tree)
    out << " " << name << "(" << content.size() << ")";
  return out;
}

/// The output directory's path reads OUT in the failures, so that two runs compare.
Outcome OutcomeOf(const host::CallOutcome& call, const fs::path& out) {
  std::string error = host::Utf8(call.error);
  const size_t cut = error.find("was not fully extracted: ");
  if (cut != std::string::npos) error = error.substr(cut + 25);
  for (size_t at; (at = error.find(out.string())) != std::string::npos;)
    error.replace(at, out.string().size(), "OUT");
  return {error, TreeOf(out)};
}

struct Case {
  const char* name;
  const char* make;   // shell commands in the test's directory that leave a.tar.gz there
  const char* setup;  // then, in the output directory, before the call
};

// src/ holds f1 (60 KiB) and d/f2; each case makes a.tar.gz from it.
const Case kCases[] = {
    {"whole", "tar -cf - -C src . | gzip > a.tar.gz", ""},
    {"stored_name_without_tar", "tar -cf inner -C src . && gzip -c -N inner > a.tar.gz", ""},
    // Two members: left to the tar written out.
    {"two_members",
     "tar -cf - -C src f1 | gzip > a.tar.gz && tar -cf - -C src d | gzip >> a.tar.gz", ""},
    // The tar cut inside f1's data: what came before stays, the tar is kept.
    {"tar_cut_short", "tar -cf t -C src . && head -c 20000 t | gzip > a.tar.gz", ""},
    // An item whose place is a directory: the call ends with its error.
    {"item_blocked", "tar -cf - -C src . | gzip > a.tar.gz", "mkdir -p f1/x"},
    // Where the tar would go something stands already: it is replaced, then expanded.
    {"tar_place_taken", "tar -cf - -C src . | gzip > a.tar.gz", "printf old > a.tar"},
};

class CompressedTarCases : public ExtractCompressedTarTest,
                           public ::testing::WithParamInterface<Case> {};

TEST_P(CompressedTarCases, GiveWhatTheTarWrittenOutGives) {
  const Case& c = GetParam();
  Sh("mkdir -p src/d && head -c 61440 /dev/urandom > src/f1 && printf two > src/d/f2 && " +
     std::string(c.make));
  // The reference: the tar written out as the gzip's extraction names it (replacing what
  // stands there), by a zip that holds it, then expanded by the next pass.
  Sh("mkdir -p reference straight && (cd reference && " + std::string(c.setup[0] ? c.setup : ":") +
     ") && (cd straight && " + std::string(c.setup[0] ? c.setup : ":") + ")");
  Sh("7z e -so a.tar.gz > tar.bin 2>/dev/null || true");
  const std::string tar_name =
      std::string(c.name) == "stored_name_without_tar" ? "inner.tar" : "a.tar";
  Zip("holder.zip", {{tar_name, ReadFile(dir.path() / "tar.bin")}});
  Outcome reference = OutcomeOf(Call("ExtractArc", {dir / "holder.zip", dir / "reference"}),
                                dir.path() / "reference");
  const Outcome straight =
      OutcomeOf(Call("ExtractArc", {dir / "a.tar.gz", dir / "straight"}), dir.path() / "straight");
  EXPECT_EQ(straight, reference);
}

INSTANTIATE_TEST_SUITE_P(Cases, CompressedTarCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Damaged compressed data is reported as the engine reports it, and no tar is left behind;
// what came out of the tar before the damage showed stays, named as written from data that
// failed its check.
struct Damage {
  const char* name;
  const char* damage;  // shell commands that damage a.tar.gz
  const char* failure;
};

const Damage kDamages[] = {
    {"crc", "printf '\\0\\0\\0\\0' | dd of=a.tar.gz bs=1 seek=$((size - 8)) conv=notrunc",
     "a.tar: CRC error; written from data that failed its check: f"},
    // The data whole, its trailer cut: every item comes out before the check fails.
    {"cut_short", "head -c $((size - 4)) a.tar.gz > cut && mv cut a.tar.gz",
     "a.tar: unexpected end of data; unexpected end of the archive; written from data that "
     "failed its check: f"},
    {"bytes_after", "printf junk >> a.tar.gz",
     "a.tar: data after the end of the item; written from data that failed its check: f"},
};

class DamagedStreams : public ExtractCompressedTarTest,
                       public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedStreams, AreReportedAndLeaveNoTar) {
  Sh("mkdir -p src && head -c 100000 /dev/urandom > src/f && tar -cf - -C src f | gzip > a.tar.gz"
     " && size=$(stat -c %s a.tar.gz) && " +
     std::string(GetParam().damage) + " 2>/dev/null");
  const auto call = Call("ExtractArc", {dir / "a.tar.gz", Out()});
  EXPECT_EQ(host::Utf8(call.error),
            "Archive \"" + dir / "a.tar.gz" + "\" was not fully extracted: " + GetParam().failure);
  EXPECT_EQ(OutTree().count("a.tar"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedStreams, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// Nested alone in its pass, a compressed tar is expanded and deleted like any other archive.
TEST_F(ExtractCompressedTarTest, ANestedCompressedTarIsExpandedAndDeleted) {
  Sh("mkdir -p src/d && printf one > src/f1 && printf two > src/d/f2 && "
     "tar -cf - -C src . | gzip > inner.tar.gz");
  Zip("a.zip", {{"sub/inner.tar.gz", ReadFile(dir.path() / "inner.tar.gz")}});
  EXPECT_TRUE(Call("ExtractArc", {dir / "a.zip", Out()}).ok);
  EXPECT_EQ(OutTree(), (Tree{{"d/", ""}, {"d/f2", "two"}, {"f1", "one"}, {"sub/", ""}}));
}

// A nested tar read straight that holds an item of its archive's own name: the item takes that
// place once the archive is gone, and the next pass expands it as any archive the run wrote.
TEST_F(ExtractCompressedTarTest, AnItemInItsArchivesOwnPlaceIsExpandedNext) {
  Sh("mkdir -p deep outer && printf bottom > deep/f.txt && "
     "tar -cf - -C deep f.txt | gzip > outer/x.tgz && tar -cf - -C outer x.tgz | gzip > x.tgz");
  Zip("a.zip", {{"x.tgz", ReadFile(dir.path() / "x.tgz")}});
  const auto call = Call("ExtractArc", {dir / "a.zip", Out()});
  EXPECT_TRUE(call.ok) << host::Utf8(call.error);
  EXPECT_EQ(OutTree(), (Tree{{"f.txt", "bottom"}}));
}

}  // namespace
}  // namespace dorvane::testing
