// Files that an extraction replaces stay whole: old or new, never a mix, never a temporary
// left beside them, even when the process is killed or the data proves bad only at its end.
#include <gtest/gtest.h>

#include "archive_test_util.h"
#include "library_fixture.h"
#include "run_program.h"

namespace dorvane::testing {
namespace {

namespace fs = std::filesystem;
using ReplacedFilesTest = ExtractionTest;

/// The entries below root whose names the library gives its temporaries.
std::vector<std::string> TemporariesBelow(const fs::path& root) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".dorvane-", 0) == 0) found.push_back(name);
  }
  return found;
}

TEST_F(ReplacedFilesTest, AKilledCallLeavesEveryFileOldOrNewAndNoTemporary) {
  // 40 files of 5 MB in a bzip2 zip: slow enough to decode that the kill comes among them,
  // written on several threads at once.
  constexpr int kFiles = 40;
  Sh("head -c 3900000 /dev/urandom | base64 -w 100 > base && mkdir src && "
     "for i in $(seq -w 0 39); do (echo \"file $i\"; cat base) > src/f$i; done && "
     "(cd src && 7z a -bd -tzip -mm=BZip2 ../big.zip . > /dev/null)");
  const std::string base = ReadFile(dir.path() / "base");
  const fs::path out = dir.path() / "out";
  const auto name_of = [](int i) { return (i < 10 ? "f0" : "f") + std::to_string(i); };
  for (int i = 0; i < kFiles; ++i) WriteFile(out / name_of(i), "old");

  // Killed as soon as the first file has been replaced: the others are on their way then.
  const auto any_replaced = [&] {
    std::error_code error;
    for (int i = 0; i < kFiles; ++i) {
      if (fs::file_size(out / name_of(i), error) != 3 && !error) return true;
    }
    return false;
  };
  ASSERT_TRUE(
      KillWhen(HostProgram(), {"ExtractArc", dir / "big.zip", out.string() + "/"}, any_replaced))
      << "the call ended, or replaced no file for a minute, before the kill: nothing was tested";

  EXPECT_EQ(TemporariesBelow(out), std::vector<std::string>{});
  int replaced = 0;
  for (int i = 0; i < kFiles; ++i) {
    const std::string content = ReadFile(out / name_of(i));
    if (content == "old") continue;
    EXPECT_TRUE(content == "file " + name_of(i).substr(1) + "\n" + base)
        << name_of(i) << " is neither";
    ++replaced;
  }
  EXPECT_LT(replaced, kFiles) << "every file was replaced before the kill: nothing was tested";
}

TEST_F(ReplacedFilesTest, ACompressedTarWhoseCheckFailsReplacesNoFileAndNamesWhatItWrote) {
  // victim.txt's bytes altered inside a stored deflate block: the data still decodes, and
  // only the CRC at the end of the gzip member tells.
  Sh("mkdir src && printf first > src/a.txt && head -c 20000 /dev/urandom > src/victim.txt && "
     "printf last > src/b.txt && tar -cf bad.tar -C src a.txt victim.txt b.txt && "
     "python3 -c 'import gzip,sys; sys.stdout.buffer.write(gzip.compress(open(\"bad.tar\",\"rb\")"
     ".read(), compresslevel=0))' > bad.tar.gz && rm bad.tar");
  std::string gz = ReadFile(dir.path() / "bad.tar.gz");
  const std::string victim = ReadFile(dir.path() / "src/victim.txt");
  const size_t at = gz.find(victim.substr(5000, 64));
  ASSERT_NE(at, std::string::npos);
  gz[at] = static_cast<char>(gz[at] ^ 0x5A);
  WriteFile(dir.path() / "bad.tar.gz", gz);
  EXPECT_NE(std::system(("gzip -t " + Quoted(dir / "bad.tar.gz") + " 2>/dev/null").c_str()), 0);
  WriteFile(dir.path() / "out" / "victim.txt", "the user's own");

  const auto outcome = Call("ExtractArc", {dir / "bad.tar.gz", Out()});
  EXPECT_EQ(host::Utf8(outcome.error), "Archive \"" + dir / "bad.tar.gz" +
                                           "\" was not fully extracted: bad.tar: CRC error; " +
                                           "written from data that failed its check: a.txt, b.txt");
  EXPECT_EQ(ReadFile(dir.path() / "out" / "victim.txt"), "the user's own");
  Tree tree = OutTree();
  tree.erase("victim.txt");
  EXPECT_EQ(tree, (Tree{{"a.txt", "first"}, {"b.txt", "last"}}));
}

TEST_F(ReplacedFilesTest, ACompressedTarReplacingMoreFilesThanCanWaitIsCheckedFirst) {
  // 70 items over files already there: more than wait for the check at the end of the data,
  // so the tar is written out and checked before any of them is extracted.
  constexpr int kItems = 70;
  Sh("mkdir src && head -c 20000 /dev/urandom > src/f0 && for i in $(seq 1 69); do "
     "printf \"new $i\" > src/f$i; done && tar -cf a.tar -C src . && "
     "python3 -c 'import gzip,sys; sys.stdout.buffer.write(gzip.compress(open(\"a.tar\",\"rb\")"
     ".read(), compresslevel=0))' > a.tar.gz && rm a.tar");
  const std::string good = ReadFile(dir.path() / "a.tar.gz");
  std::string bad = good;
  const size_t at = bad.find(ReadFile(dir.path() / "src/f0").substr(5000, 64));
  ASSERT_NE(at, std::string::npos);
  bad[at] = static_cast<char>(bad[at] ^ 0x5A);
  for (const bool damaged : {true, false}) {
    SCOPED_TRACE(damaged ? "damaged" : "whole");
    WriteFile(dir.path() / "a.tar.gz", damaged ? bad : good);
    fs::remove_all(Out());
    for (int i = 0; i < kItems; ++i)
      WriteFile(dir.path() / "out" / ("f" + std::to_string(i)), "old");
    const auto outcome = Call("ExtractArc", {dir / "a.tar.gz", Out()});
    Tree expected;
    for (int i = 0; i < kItems; ++i) {
      const std::string name = "f" + std::to_string(i);
      expected[name] = damaged ? "old" : ReadFile(dir.path() / "src" / name);
    }
    EXPECT_TRUE(OutTree() == expected);
    if (damaged) {
      EXPECT_EQ(host::Utf8(outcome.error),
                "Archive \"" + dir / "a.tar.gz" + "\" was not fully extracted: a.tar: CRC error");
    } else {
      EXPECT_TRUE(outcome.ok) << host::Utf8(outcome.error);
    }
  }
}

}  // namespace
}  // namespace dorvane::testing
