// FLCript and FLDeCript through the real shared library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cipher_support.h"

namespace dorvane::testing {
namespace {

namespace fs = std::filesystem;
using host::IntValue;
using host::TextValue;
using host::Utf16;
using host::Utf8;

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 151 + i / 7) & 0xFF);
  return bytes;
}

THostValue AnsiValue(const char* text) {
  THostValue value{};
  value.TypeWord = hvAnsiString;
  value.Data.Pointer = const_cast<char*>(text);
  return value;
}

class FileCipherTest : public LibraryTest {
 protected:
  /// Encrypts or decrypts with a text key; fails the test when the call fails.
  void Run(const char* method, const std::string& from, const std::string& to,
           const std::string& key) {
    auto outcome = Call(method, {from, to, key});
    ASSERT_TRUE(outcome.ok) << Utf8(outcome.error);
    EXPECT_EQ(outcome.text, std::nullopt);  // the result is never set
  }
};

TEST_F(FileCipherTest, FormatAndRoundTrip) {
  const struct {
    const char* name;
    std::string plain;
    std::string key;
    std::string encrypted;
  } cases[] = {
      {"one-character key wraps above 255", std::string("\xF0\x00\x86", 3), "z",
       std::string("\x6A\x7A\x00", 3)},
      {"key longer than the file", "\x01\x02", "ABCDEF", "\x42\x44"},
      {"key position runs n mod L", std::string(5, '\0'), "ab", "ababa"},
      {"empty file", "", "key", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "plain", c.plain);
    Run("FLCript", dir / "plain", dir / "encrypted", c.key);
    EXPECT_EQ(ReadFile(dir / "encrypted"), c.encrypted);
    Run("ДешифроватьФайл", dir / "encrypted", dir / "decrypted", c.key);
    EXPECT_EQ(ReadFile(dir / "decrypted"), c.plain);
  }
}

TEST_F(FileCipherTest, LargeFileAcrossBlocks) {
  // Over 3 MiB with a 7-byte key: the key position must carry across the read blocks.
  const std::string plain = Pattern(3 * 1024 * 1024 + 12345);
  WriteFile(dir / "plain", plain);
  Run("ШифроватьФайл", dir / "plain", dir / "once", "Key1234");
  EXPECT_TRUE(ReadFile(dir / "once") == Expected(plain, "Key1234"));
  Run("FLCript", dir / "once", dir / "twice", "Key1234");
  Run("FLDeCript", dir / "twice", dir / "back", "Key1234");
  EXPECT_TRUE(ReadFile(dir / "back") == ReadFile(dir / "once"));
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"back", "once", "plain", "twice"}));
}

TEST_F(FileCipherTest, DefaultKeyWhenNoneIsGiven) {
  const std::string key = BuiltDefaultKey();
  ASSERT_EQ(key.size(), 12u) << "dorvane.conf beside the built library";
  const std::string plain = Pattern(100);
  WriteFile(dir / "plain", plain);
  // Left out, empty, or a value that is not text: the default key.
  auto outcome = Call("FLCript", {dir / "plain", dir / "left-out"});
  ASSERT_TRUE(outcome.ok) << Utf8(outcome.error);
  Run("FLCript", dir / "plain", dir / "empty", "");
  outcome = CallCipher(*component, u"FLCript", dir / "plain", dir / "number", IntValue(42));
  ASSERT_TRUE(outcome.ok) << Utf8(outcome.error);
  for (const char* name : {"left-out", "empty", "number"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadFile(dir / name), Expected(plain, key));
  }
  outcome = CallCipher(*component, u"FLDeCript", dir / "number", dir / "back", IntValue(42));
  ASSERT_TRUE(outcome.ok) << Utf8(outcome.error);
  EXPECT_EQ(ReadFile(dir / "back"), plain);
}

TEST_F(FileCipherTest, KeyReadersDiffer) {
  WriteFile(dir / "zeros", std::string(4, '\0'));
  const std::string default_key = BuiltDefaultKey();

  // An ANSI key: FLCript takes it, FLDeCript reads it as empty and takes the default key.
  auto outcome = CallCipher(*component, u"FLCript", dir / "zeros", dir / "ansi", AnsiValue("Qw"));
  ASSERT_TRUE(outcome.ok) << Utf8(outcome.error);
  EXPECT_EQ(ReadFile(dir / "ansi"), "QwQw");
  outcome = CallCipher(*component, u"FLDeCript", dir / "zeros", dir / "ansi-back", AnsiValue("Qw"));
  ASSERT_TRUE(outcome.ok) << Utf8(outcome.error);
  EXPECT_EQ(ReadFile(dir / "ansi-back"), Expected(std::string(4, '\0'), default_key, false));

  // A wide key with a zero inside: FLCript uses every counted character, FLDeCript stops at it.
  const std::u16string with_zero(u"a\0b", 3);
  outcome = CallCipher(*component, u"FLCript", dir / "zeros", dir / "wide", TextValue(with_zero));
  ASSERT_TRUE(outcome.ok) << Utf8(outcome.error);
  EXPECT_EQ(ReadFile(dir / "wide"), std::string("a\0ba", 4));
  outcome =
      CallCipher(*component, u"FLDeCript", dir / "zeros", dir / "wide-back", TextValue(with_zero));
  ASSERT_TRUE(outcome.ok) << Utf8(outcome.error);
  EXPECT_EQ(ReadFile(dir / "wide-back"), std::string(4, '\x9F'));  // 0 - 'a'
}

TEST_F(FileCipherTest, NonAsciiKeyUsesItsBytesInTheCodePage) {
  // Under the C locale the code page is UTF-8: each Cyrillic letter is two key bytes.
  WriteFile(dir / "zeros", std::string(6, '\0'));
  Run("FLCript", dir / "zeros", dir / "out", "Жу");
  EXPECT_EQ(ReadFile(dir / "out"),
            "Жу"
            "Ж");
}

TEST_F(FileCipherTest, NothingToDoWritesNothing) {
  WriteFile(dir / "source.txt", "plain");
  fs::create_directory(dir / "sub");
  const std::string socket = dir / "socket";
  RunTool("python3 -c 'import socket,sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' '" +
          socket + "'");
  const struct {
    const char* name;
    std::string source;
  } cases[] = {
      {"empty source path", ""},
      {"missing source", dir / "missing"},
      {"directory", dir / "sub"},
      {"wildcard matching a file cannot be opened", dir / "source.tx?"},
      {"source that cannot be opened", socket},
  };
  const auto before = NamesIn(dir.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Run("FLCript", c.source, dir / "out", "k");
    EXPECT_EQ(NamesIn(dir.path()), before);
  }
}

TEST_F(FileCipherTest, DestinationNotCreatableIsSilent) {
  WriteFile(dir / "source", "plain");
  fs::create_directory(dir / "sub");
  const auto before = NamesIn(dir.path());
  for (const std::string& destination :
       {std::string(), dir / "sub", dir / "no-such-dir/out", dir / "sub/"}) {
    SCOPED_TRACE(destination);
    Run("FLCript", dir / "source", destination, "k");
    EXPECT_EQ(NamesIn(dir.path()), before);
    EXPECT_TRUE(fs::is_empty(dir / "sub"));
  }
  // Only the source given: the destination is the empty default.
  auto outcome = Call("FLCript", {dir / "source"});
  EXPECT_TRUE(outcome.ok) << Utf8(outcome.error);
  EXPECT_EQ(NamesIn(dir.path()), before);
  EXPECT_EQ(ReadFile(dir / "source"), "plain");
}

TEST_F(FileCipherTest, ReadOnlyDestinationKeepsItsContent) {
  WriteFile(dir / "source", "plain");
  WriteFile(dir / "locked", "old");
  fs::permissions(dir / "locked", fs::perms::owner_read);
  if (std::ofstream(dir / "locked", std::ios::app)) {
    GTEST_SKIP() << "this user (root) writes files whatever their permissions";
  }
  Run("FLCript", dir / "source", dir / "locked", "k");
  EXPECT_EQ(ReadFile(dir / "locked"), "old");
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"locked", "source"}));
}

TEST_F(FileCipherTest, SourceAsItsOwnDestinationIsLeftAlone) {
  WriteFile(dir / "source", "plain text");
  fs::create_hard_link(dir / "source", dir / "hard");
  fs::create_symlink(dir / "source", dir / "soft");
  const auto before = NamesIn(dir.path());
  for (const std::string& destination :
       {dir / "source", dir / "hard", dir / "soft", dir.path().string() + "/./source"}) {
    SCOPED_TRACE(destination);
    Run("FLCript", dir / "source", destination, "k");
    Run("FLDeCript", dir / "soft", destination, "k");
    EXPECT_EQ(ReadFile(dir / "source"), "plain text");
    EXPECT_EQ(NamesIn(dir.path()), before);
  }
  EXPECT_TRUE(fs::is_symlink(dir / "soft"));
}

TEST_F(FileCipherTest, ExistingDestinationIsReplaced) {
  WriteFile(dir / "source", "ab");
  WriteFile(dir / "out", "a much longer old content");
  WriteFile(dir / "target", "old target");
  fs::create_symlink(dir / "target", dir / "link");
  Run("FLCript", dir / "source", dir / "out", "\x01");
  EXPECT_EQ(ReadFile(dir / "out"), "bc");
  // Through a symbolic link, the file it points to is written and the link stays.
  Run("FLCript", dir / "source", dir / "link", "\x01");
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(ReadFile(dir / "target"), "bc");
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"link", "out", "source", "target"}));
}

TEST_F(FileCipherTest, FailedReadKeepsTheDestination) {
  // The process's own memory opens and fails at the first read.
  WriteFile(dir / "out", "old");
  auto outcome = Call("FLCript", {"/proc/self/mem", dir / "out", "k"});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(Utf8(outcome.error), "Cannot read file \"/proc/self/mem\". Input/output error");
  EXPECT_EQ(ReadFile(dir / "out"), "old");
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"out"});
}

TEST_F(FileCipherTest, FailedWriteKeepsTheDestination) {
  // The command-line host under a 64 KiB file size limit: writes beyond it fail with EFBIG.
  const std::string source = dir / "source";
  const std::string destination = dir / "out";
  WriteFile(source, Pattern(1024 * 1024));
  WriteFile(destination, "old content");
  const std::string command = "bash -c 'trap \"\" XFSZ; ulimit -f 64; exec \"" DORVANE_BINARY_DIR
                              "/dorvane\" FLCript \"$0\" \"$1\" key' '" +
                              source + "' '" + destination + "' 2>" + (dir / "stderr");
  EXPECT_NE(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadFile(dir / "stderr"),
            "Cannot write file \"" + destination + "\". File too large\n");
  EXPECT_EQ(ReadFile(destination), "old content");
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"out", "source", "stderr"}));
}

}  // namespace
}  // namespace dorvane::testing
