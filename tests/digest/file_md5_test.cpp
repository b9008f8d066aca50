// FileMD5 through the real shared library.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "access_checks.h"
#include "library_fixture.h"

namespace dorvane::testing {
namespace {

using host::IntValue;
using host::Utf16;
using host::Utf8;

#ifdef _WIN32
/// md5sum's answers for Pattern(size), upper-cased: Windows has no md5sum to ask. Made on
/// Debian with: python3 -c 'import sys; n=int(sys.argv[1]); sys.stdout.buffer.write(bytes(
/// (i*131+7)&255 for i in range(n)))' SIZE | md5sum
std::string Md5sumOfPattern(size_t size, const std::string&) {
  const std::map<size_t, std::string> known = {
      {1u, "89E74E640B8C46257A29DE0616794D5D"},      {55u, "852E13533F66E414BBBBB3348DE4F81F"},
      {56u, "98E8CB3457434649644B5FE9F4E5E4FA"},     {63u, "C9803DDCA3B148D91D5F214BE64197D4"},
      {64u, "BC00C8534AF1E5AEF0EDE584D8AD5BC3"},     {65u, "4E114D3E0BAF5ACE365E0552A3273291"},
      {262143u, "F792E59A7E95E733E5807AEF69B04B4C"}, {262144u, "F86187AF797A5D8044662F47629813A4"},
      {262145u, "9F122A9EBFC50EE4A234712CFD9A0916"}, {1000000u, "83FAFF2A3CFA2EBEE58EAA8E170CD7F0"},
  };
  const auto found = known.find(size);
  return found == known.end() ? std::string() : found->second;
}
#else
/// md5sum's answer for the file, upper-cased.
std::string Md5sumOf(const std::string& path) {
  const std::string command = "md5sum '" + path + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return {};
  char digest[33] = {};
  if (std::fread(digest, 1, 32, pipe.get()) != 32) return {};
  std::string text(digest);
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}
std::string Md5sumOfPattern(size_t, const std::string& path) {
  return Md5sumOf(path);
}
#endif

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
  return bytes;
}

class FileMD5Test : public LibraryTest {
 protected:
  std::optional<std::u16string> DigestOf(const std::string& path) {
    auto outcome = Call("FileMD5", {path});
    EXPECT_TRUE(outcome.ok) << Utf8(outcome.error);
    return outcome.text;
  }
};

TEST_F(FileMD5Test, StandardVectors) {
  const struct {
    const char* message;
    const char16_t* digest;
  } vectors[] = {
      {"", u"D41D8CD98F00B204E9800998ECF8427E"},
      {"a", u"0CC175B9C0F1B6A831C399E269772661"},
      {"abc", u"900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", u"F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", u"C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       u"D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       u"57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const auto& vector : vectors) {
    SCOPED_TRACE(vector.message);
    WriteFile(dir / "message", vector.message);
    EXPECT_EQ(DigestOf(dir / "message"), std::u16string(vector.digest));
  }
  EXPECT_EQ(memory.LiveBlocks(), 0u);
}

TEST_F(FileMD5Test, SizesAroundBlockBoundariesMatchMd5sum) {
  // 55/56 and 63/64/65 bytes: where the length no longer fits the last 64-byte block;
  // 256 KiB: the library's read block.
  for (size_t size : {1u, 55u, 56u, 63u, 64u, 65u, 262143u, 262144u, 262145u, 1000000u}) {
    SCOPED_TRACE(size);
    const std::string path = dir / ("file-" + std::to_string(size));
    WriteFile(path, Pattern(size));
    const auto digest = DigestOf(path);
    ASSERT_TRUE(digest);
    EXPECT_EQ(Utf8(*digest), Md5sumOfPattern(size, path));
  }
}

// Slow (about 10 s): a sparse file just over 4 GiB, so a 32-bit length count would wrap.
TEST_F(FileMD5Test, FileLargerThan4GiB) {
  const std::string path = dir / "big";
  {
    std::ofstream out(path, std::ios::binary);
    out << "head";
  }
  std::filesystem::resize_file(path, 4294967296);
  {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << "tail";
  }
  // md5sum's digest of "head", 4 GiB - 4 zero bytes, "tail" (the file made above).
  EXPECT_EQ(DigestOf(path), std::u16string(u"F7719D84F7D7A55C9D06DDBFA0C1F8FA"));
}

// Names beyond the Western code page (the Windows tests run in one): each names its own file,
// never a nearest equivalent such as "notes.bin" for "n\u014Dtes.bin".
TEST_F(FileMD5Test, EveryNameDigestsItsOwnFile) {
  WriteFile(dir.path() / "notes.bin", "abc");
  for (const std::string name : {"тест.bin", "Ελληνικά.bin", "名前.bin", "😀.bin"}) {
    SCOPED_TRACE(name);
    WriteFile(Utf8Path(dir / name), "a");
    EXPECT_EQ(DigestOf(dir / name), std::u16string(u"0CC175B9C0F1B6A831C399E269772661"));
  }
  EXPECT_EQ(DigestOf(dir / "nōtes.bin"), std::nullopt);
}

TEST_F(FileMD5Test, NothingToDigestLeavesTheResultAsItWas) {
  std::filesystem::create_directory(dir / "sub");
  WriteFile(dir / "file", "x");
  for (const std::string& path : {std::string(), dir / "missing", dir / "sub", dir / "su?"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(DigestOf(path), std::nullopt);
  }
  // A number where the path should be reads as empty text.
  std::vector<THostValue> params = {IntValue(7)};
  auto outcome = component->CallWithValues(component->LookupMethod(u"FileMD5"), params);
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.text, std::nullopt);
}

TEST_F(FileMD5Test, OpenAndReadErrors) {
  WriteFile(dir / "abc.txt", "abc");
  // A matching wildcard passes the file-exists test, but no file has that name.
  const std::string pattern = dir / "ab?.txt";
  auto outcome = Call("FileMD5", {pattern});
  EXPECT_FALSE(outcome.ok);
#ifdef _WIN32
  // Windows refuses a wildcard in a file name to open, with its own message for that; a
  // relative path is named by its full path. (The other failures need sockets and
  // /proc/self/mem.)
  const std::string prefix = "Cannot open file \"" + pattern + "\". ";
  ASSERT_TRUE(Utf8(outcome.error).starts_with(prefix)) << Utf8(outcome.error);
  const std::string message = Utf8(outcome.error).substr(prefix.size());
  EXPECT_NE(message, "");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  outcome = Call("FileMD5", {"ab?.txt"});
  std::filesystem::current_path(previous);
  EXPECT_EQ(Utf8(outcome.error), prefix + message);
#else
  EXPECT_EQ(Utf8(outcome.error), "Cannot open file \"" + pattern + "\". No such file or directory");

  // A socket passes the file-exists test and cannot be opened, whoever runs the test.
  const std::string socket = dir / "socket";
  RunTool("python3 -c 'import socket,sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' '" +
          socket + "'");
  outcome = Call("FileMD5", {socket});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(Utf8(outcome.error), "Cannot open file \"" + socket + "\". No such device or address");

  // A relative path is named by its full path.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  outcome = Call("FileMD5", {"ab?.txt"});
  std::filesystem::current_path(previous);
  EXPECT_EQ(Utf8(outcome.error), "Cannot open file \"" + pattern + "\". No such file or directory");

  // The process's own memory opens, and its first read fails.
  outcome = Call("FileMD5", {"/proc/self/mem"});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(Utf8(outcome.error), "Cannot read file \"/proc/self/mem\". Input/output error");
#endif
  EXPECT_EQ(outcome.text, std::nullopt);
}

TEST_F(FileMD5Test, AccessDenied) {
  const std::string path = dir / "locked";
  WriteFile(path, "secret");
  std::filesystem::permissions(path, std::filesystem::perms::none);
  PermissionsEnforced enforced;
  if (std::ifstream(path)) GTEST_SKIP() << "this user reads files whatever their permissions";
  auto outcome = Call("FileMD5", {path});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(Utf8(outcome.error), "Cannot open file \"" + path + "\". Permission denied");
}

}  // namespace
}  // namespace dorvane::testing
