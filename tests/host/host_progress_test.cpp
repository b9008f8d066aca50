// The command-line host in a long call: its progress line on a terminal (and none with
// --quiet), and Ctrl-C in the middle of an extraction, which stops it with "Cancelled" and
// status 1, the output tree holding only whole items.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "library_fixture.h"

namespace dorvane::testing {
namespace {

namespace fs = std::filesystem;

// Enough for an extraction of a few seconds, which the interrupt comes well inside of.
constexpr int kItems = 16;
constexpr uintmax_t kItemSize = 64ull << 20;

// A digest of this many bytes takes well over the second after which the line shows.
constexpr uintmax_t kLongDigest = 1536ull << 20;

/// What the host writes to a terminal (a pseudo-terminal of script(1)) for the arguments.
std::string OnTerminal(const TempDir& dir, const std::string& args) {
  RunTool("cd '" + dir.path().string() + "' && script -qec \"'" DORVANE_BINARY_DIR "/dorvane' " +
          args + "\" /dev/null > terminal.txt");
  return ReadFile(dir.path() / "terminal.txt");
}

TEST(HostProgressTest, ALongCallShowsOneLineOnATerminalUnlessQuiet) {
  TempDir dir;
  WriteFile(dir.path() / "large.bin", "");
  fs::resize_file(dir.path() / "large.bin", kLongDigest);
  const std::string shown = OnTerminal(dir, "FileMD5 large.bin");
  const size_t line = shown.find("\rFileMD5 ");
  ASSERT_NE(line, std::string::npos) << shown;
  EXPECT_NE(shown.find("% ", line), std::string::npos) << "the share done";
  EXPECT_NE(shown.find(" of 1.5 GiB, ", line), std::string::npos) << "the total";
  EXPECT_NE(shown.find("/s", line), std::string::npos) << "the rate";
  // The line is blanked out before the result, which stands alone on its line.
  EXPECT_TRUE(std::regex_search(shown, std::regex("\r +\r[0-9A-F]{32}\r\n$"))) << shown;

  const std::string quiet = OnTerminal(dir, "--quiet FileMD5 large.bin");
  EXPECT_EQ(quiet.find("FileMD5"), std::string::npos) << quiet;
  EXPECT_TRUE(std::regex_match(quiet, std::regex("[0-9A-F]{32}\r\n"))) << quiet;
}

TEST(HostProgressTest, CtrlCStopsAnExtractionLeavingOnlyWholeItems) {
  TempDir dir;
  for (int i = 0; i < kItems; ++i) {
    const fs::path item = dir.path() / "src" / ("item" + std::to_string(i) + ".bin");
    WriteFile(item, "");
    fs::resize_file(item, kItemSize);  // sparse: no disk spent on it
  }
  RunTool("cd '" + dir / "src" + "' && 7z a -mx1 ../large.7z . > /dev/null");
  // A shell starts a job in the background with SIGINT ignored: the host gets it as a
  // terminal's Ctrl-C reaches a program in the foreground.
  RunTool("cd '" + dir.path().string() +
          "' && env --default-signal=INT '" DORVANE_BINARY_DIR
          "/dorvane' ExtractArc large.7z out/ 2>err.txt & pid=$!; "
          // Interrupted once its first item is in place, however fast the machine.
          "for i in $(seq 2000); do [ -n \"$(ls '" +
          dir / "out" +
          "' 2>/dev/null)\" ] && break; sleep 0.005; done; "
          "kill -INT $pid; "
          "wait $pid; echo $? > '" +
          dir / "status.txt" + "'");
  EXPECT_EQ(ReadFile(dir.path() / "status.txt"), "1\n");
  // Not a terminal: no progress line, only the error.
  EXPECT_EQ(ReadFile(dir.path() / "err.txt"), "Cancelled\n");
  int whole = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "out")) {
    SCOPED_TRACE(entry.path().string());
    EXPECT_FALSE(entry.path().filename().string().starts_with(".dorvane-")) << "a temporary";
    EXPECT_EQ(entry.file_size(), kItemSize) << "a part of an item";
    ++whole;
  }
  EXPECT_LT(whole, kItems) << "the extraction ran to its end before the interrupt";
}

}  // namespace
}  // namespace dorvane::testing
