// FLCript and FLDeCript through the real shared library.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "access_checks.h"
#include "cipher_support.h"
#include "run_program.h"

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

// Names beyond the Western code page (the Windows tests run in one) are read and written as
// they are: the output to "n\u014Dtes.bin" never lands on "notes.bin"; an error shows them so.
TEST_F(FileCipherTest, EveryNameIsReadAndWrittenAsItIs) {
  WriteFile(dir.path() / "notes.bin", "keep");
  for (const std::string name : {"тест", "Ελληνικά", "名前", "😀"}) {
    SCOPED_TRACE(name);
    WriteFile(Utf8Path(dir / (name + ".bin")), "plain");
    Run("FLCript", dir / (name + ".bin"), dir / "nōtes.bin", "k");
    Run("FLDeCript", dir / "nōtes.bin", dir / (name + "-out.bin"), "k");
    EXPECT_EQ(ReadFile(Utf8Path(dir / (name + "-out.bin"))), "plain");
    // An error names the file with every character it has.
    const auto failed = Call("FLCript", {dir / (name + ".bin"), dir / (name + "-none/out"), "k"});
    EXPECT_FALSE(failed.ok);
    EXPECT_NE(Utf8(failed.error).find(name + "-none"), std::string::npos) << Utf8(failed.error);
  }
  EXPECT_EQ(ReadFile(dir.path() / "notes.bin"), "keep");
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

TEST_F(FileCipherTest, KeyReaders) {
  WriteFile(dir / "zeros", std::string(4, '\0'));
  const std::string default_key = BuiltDefaultKey();

  // An ANSI key: FLCript takes it, FLDeCript reads it as empty and takes the default key.
  auto outcome = CallCipher(*component, u"FLCript", dir / "zeros", dir / "ansi", AnsiValue("Qw"));
  ASSERT_TRUE(outcome.ok) << Utf8(outcome.error);
  EXPECT_EQ(ReadFile(dir / "ansi"), "QwQw");
  outcome = CallCipher(*component, u"FLDeCript", dir / "zeros", dir / "ansi-back", AnsiValue("Qw"));
  ASSERT_TRUE(outcome.ok) << Utf8(outcome.error);
  EXPECT_EQ(ReadFile(dir / "ansi-back"), Expected(std::string(4, '\0'), default_key, false));

  // A wide key with a zero inside: both stop at it, as every reader of host text does.
  const std::u16string with_zero(u"a\0b", 3);
  outcome = CallCipher(*component, u"FLCript", dir / "zeros", dir / "wide", TextValue(with_zero));
  ASSERT_TRUE(outcome.ok) << Utf8(outcome.error);
  EXPECT_EQ(ReadFile(dir / "wide"), "aaaa");
  outcome =
      CallCipher(*component, u"FLDeCript", dir / "zeros", dir / "wide-back", TextValue(with_zero));
  ASSERT_TRUE(outcome.ok) << Utf8(outcome.error);
  EXPECT_EQ(ReadFile(dir / "wide-back"), std::string(4, '\x9F'));  // 0 - 'a'
}

TEST_F(FileCipherTest, NonAsciiKeyUsesItsBytesInTheCodePage) {
  WriteFile(dir / "zeros", std::string(6, '\0'));
  Run("FLCript", dir / "zeros", dir / "out", "Жу");
#ifdef _WIN32
  // The Western ANSI code page has no Cyrillic letters: each becomes its default character.
  EXPECT_EQ(ReadFile(dir / "out"), "??????");
#else
  // Under the C locale the code page is UTF-8: each Cyrillic letter is two key bytes.
  EXPECT_EQ(ReadFile(dir / "out"),
            "Жу"
            "Ж");
#endif
}

TEST_F(FileCipherTest, NothingToDoWritesNothing) {
  WriteFile(dir / "source.txt", "plain");
  fs::create_directory(dir / "sub");
  const struct {
    const char* name;
    std::string source;
  } cases[] = {
      {"empty source path", ""},
      {"missing source", dir / "missing"},
      {"directory", dir / "sub"},
  };
  const auto before = NamesIn(dir.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Run("FLCript", c.source, dir / "out", "k");
    EXPECT_EQ(NamesIn(dir.path()), before);
  }
}

/// The call failed with "<action> file "<path>". <reason>". The path and the system's reason
/// are checked where the system is known (POSIX; Windows writes full paths its own way), the
/// action and the presence of a reason everywhere.
void ExpectFileError(const host::CallOutcome& outcome, const std::string& action,
                     const std::string& path, const std::string& posix_reason) {
  EXPECT_FALSE(outcome.ok);
  const std::string error = Utf8(outcome.error);
#ifndef _WIN32
  EXPECT_EQ(error, action + " file \"" + path + "\". " + posix_reason);
#else
  (void)path;
  (void)posix_reason;
  const std::string head = action + " file \"";
  EXPECT_EQ(error.substr(0, head.size()), head) << error;
  EXPECT_EQ(error.find("\". "), error.rfind("\". ")) << error;
  EXPECT_GT(error.size(), error.find("\". ") + 3) << "no reason given: " << error;
#endif
}

TEST_F(FileCipherTest, FilesThatCannotBeUsedAreErrorsAndWriteNothing) {
  WriteFile(dir / "source.txt", "plain");
  fs::create_directory(dir / "sub");
  WriteFile(dir / "sub/kept", "");
  struct Case {
    const char* name;
    std::string source;
    std::string destination;
    std::string action;
    std::string path;  // the file the error names
    std::string reason;
  };
  const std::string source = dir / "source.txt";
  std::vector<Case> cases = {
      {"empty destination", source, "", "Cannot create", "", "The path is empty"},
      {"destination is a directory", source, dir / "sub", "Cannot create", dir / "sub",
       "Is a directory"},
      {"destination is a directory, named with a separator", source, dir.path().string() + "/sub/",
       "Cannot create", dir.path().string() + "/sub/", "Is a directory"},
      {"destination in a missing directory", source, dir / "no-such-dir/out", "Cannot create",
       dir / "no-such-dir/out", "No such file or directory"},
      {"wildcard source that matches a file", dir / "source.tx?", dir / "out", "Cannot open",
       dir / "source.tx?", "No such file or directory"},
  };
#ifndef _WIN32  // Windows has no sockets in the file system
  const std::string socket = dir / "socket";
  RunTool("python3 -c 'import socket,sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' '" +
          socket + "'");
  cases.push_back({"source that cannot be opened", socket, dir / "out", "Cannot open", socket,
                   "No such device or address"});
#endif
  const auto before = NamesIn(dir.path());
  for (const auto& c : cases) {
    for (const char* method : {"FLCript", "FLDeCript"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + method);
      ExpectFileError(Call(method, {c.source, c.destination, "k"}), c.action, c.path, c.reason);
      EXPECT_EQ(NamesIn(dir.path()), before);
      EXPECT_EQ(NamesIn(dir / "sub"), std::vector<std::string>{"kept"});
    }
  }
  // Only the source given: the destination is the empty default.
  ExpectFileError(Call("FLCript", {source}), "Cannot create", "", "The path is empty");
  EXPECT_EQ(NamesIn(dir.path()), before);
  EXPECT_EQ(ReadFile(source), "plain");
}

TEST_F(FileCipherTest, RefusedPermissionsAreErrorsAndKeepTheDestination) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows permissions are access lists, not the bits this test sets";
#endif
  WriteFile(dir / "source", "plain");
  WriteFile(dir / "unreadable", "secret");
  fs::permissions(dir / "unreadable", fs::perms::none);
  WriteFile(dir / "locked", "old");
  fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::group_read);
  fs::create_directory(dir / "closed");
  WriteFile(dir / "closed/inside", "old inside");
  fs::permissions(dir / "closed", fs::perms::owner_read | fs::perms::owner_exec);
  PermissionsEnforced enforced;
  if (!enforced.Effective()) GTEST_SKIP() << "this user writes files whatever their permissions";
  const struct {
    const char* name;
    std::string source;
    std::string destination;
    std::string action;
    std::string path;
    std::string reason;
  } cases[] = {
      {"read-only destination", dir / "source", dir / "locked", "Cannot create", dir / "locked",
       "Permission denied"},
      {"new file in a read-only directory", dir / "source", dir / "closed/new", "Cannot create",
       dir / "closed/new", "Permission denied"},
      {"existing file in a read-only directory", dir / "source", dir / "closed/inside",
       "Cannot create", dir / "closed/inside", "Permission denied"},
      {"unreadable source", dir / "unreadable", dir / "out", "Cannot open", dir / "unreadable",
       "Permission denied"},
  };
  for (const auto& c : cases) {
    for (const char* method : {"FLCript", "FLDeCript"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + method);
      ExpectFileError(Call(method, {c.source, c.destination, "k"}), c.action, c.path, c.reason);
      EXPECT_EQ(NamesIn(dir.path()),
                (std::vector<std::string>{"closed", "locked", "source", "unreadable"}));
      EXPECT_EQ(NamesIn(dir / "closed"), std::vector<std::string>{"inside"});
      EXPECT_EQ(ReadFile(dir / "locked"), "old");
      EXPECT_EQ(ReadFile(dir / "closed/inside"), "old inside");
    }
  }
}

TEST_F(FileCipherTest, SourceAsItsOwnDestinationIsAnError) {
  WriteFile(dir / "source", "plain text");
  fs::create_hard_link(dir / "source", dir / "hard");
  std::vector<std::string> destinations = {dir / "source", dir / "hard",
                                           dir.path().string() + "/./source"};
#ifndef _WIN32  // Wine makes no symbolic links
  fs::create_symlink(dir / "source", dir / "soft");
  destinations.push_back(dir / "soft");
#endif
  // The source read through a link to it, where the system makes one.
  const std::string linked_source = destinations.back();
  const auto before = NamesIn(dir.path());
  for (const std::string& destination : destinations) {
    SCOPED_TRACE(destination);
    for (const std::string& source : {dir / "source", linked_source}) {
      ExpectFileError(Call("FLCript", {source, destination, "k"}), "Cannot create", destination,
                      "It is the file being read");
    }
    EXPECT_EQ(ReadFile(dir / "source"), "plain text");
    EXPECT_EQ(NamesIn(dir.path()), before);
  }
#ifndef _WIN32
  EXPECT_TRUE(fs::is_symlink(dir / "soft"));
#endif
}

TEST_F(FileCipherTest, ReplacedDestinationKeepsItsPermissionsAndOwner) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows files have no permission bits";
#else
  WriteFile(dir / "source", "secret");
  Run("FLCript", dir / "source", dir / "encrypted", "k");
  // A new file gets the process's defaults: 0666 less the umask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const auto created = fs::status(dir / "encrypted").permissions();
  EXPECT_EQ(static_cast<mode_t>(created), 0666 & ~mask);

  for (const auto mode : {fs::perms::owner_read | fs::perms::owner_write,
                          fs::perms::owner_all | fs::perms::group_read | fs::perms::others_exec}) {
    SCOPED_TRACE(static_cast<int>(mode));
    WriteFile(dir / "plain", "old plain text");
    fs::permissions(dir / "plain", mode);
    Run("FLDeCript", dir / "encrypted", dir / "plain", "k");
    EXPECT_EQ(ReadFile(dir / "plain"), "secret");
    EXPECT_EQ(fs::status(dir / "plain").permissions(), mode);
  }
  if (::geteuid() != 0) return;  // only root may give a file away
  struct stat before {};
  ASSERT_EQ(::chown((dir / "plain").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::stat((dir / "plain").c_str(), &before), 0);
  Run("FLDeCript", dir / "encrypted", dir / "plain", "k");
  struct stat after {};
  ASSERT_EQ(::stat((dir / "plain").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not rewritten";
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_mode, before.st_mode);
#endif
}

TEST_F(FileCipherTest, ExistingDestinationIsReplaced) {
  WriteFile(dir / "source", "ab");
  WriteFile(dir / "out", "a much longer old content");
  Run("FLCript", dir / "source", dir / "out", "\x01");
  EXPECT_EQ(ReadFile(dir / "out"), "bc");
#ifdef _WIN32
  GTEST_SKIP() << "Wine makes no symbolic links";
#endif
  WriteFile(dir / "target", "old target");
  fs::create_symlink(dir / "target", dir / "link");
  // Through a symbolic link, the file it points to is written and the link stays.
  Run("FLCript", dir / "source", dir / "link", "\x01");
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(ReadFile(dir / "target"), "bc");
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"link", "out", "source", "target"}));
}

TEST_F(FileCipherTest, FailedReadKeepsTheDestination) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a file that opens and fails to read: /proc/self/mem on POSIX";
#endif
  // The process's own memory opens and fails at the first read.
  WriteFile(dir / "out", "old");
  auto outcome = Call("FLCript", {"/proc/self/mem", dir / "out", "k"});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(Utf8(outcome.error), "Cannot read file \"/proc/self/mem\". Input/output error");
  EXPECT_EQ(ReadFile(dir / "out"), "old");
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"out"});
}

TEST_F(FileCipherTest, FailedWriteKeepsTheDestination) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a file size limit that fails writes: bash's ulimit on POSIX";
#endif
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

TEST_F(FileCipherTest, TheNextCallRemovesWhatADeadCallLeftButNotWhatALiveOneWrites) {
#ifndef _WIN32
  GTEST_SKIP() << "Linux writes the file unnamed: a dead call leaves nothing to remove";
#else
  WriteFile(dir / "plain", "plain");
  const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  WriteFile(dir / ".dorvane-7.new", "left by a call killed an hour ago");
  fs::last_write_time(dir.path() / ".dorvane-7.new", an_hour_ago);
  // Held open for writing, as a live call holds its file (without delete sharing).
  std::ofstream live(dir.path() / ".dorvane-8.new");
  live << "being written";
  live.flush();
  fs::last_write_time(dir.path() / ".dorvane-8.new", an_hour_ago);
  ASSERT_TRUE(Call("FLCript", {dir / "plain", dir / "out", "k"}).ok);
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{".dorvane-8.new", "out", "plain"}));
#endif
}

TEST_F(FileCipherTest, AKilledHostLeavesTheOldDestinationAndNoTemporary) {
  // A sparse source: a gigabyte that costs no disk, read far longer than the kill takes.
  const fs::path source = dir.path() / "source";
  std::ofstream(source).close();
  fs::resize_file(source, uint64_t{1} << 30);
  WriteFile(dir / "out", "old content");
  for (const char* method : {"FLCript", "FLDeCript"}) {
    SCOPED_TRACE(method);
    ASSERT_TRUE(KillWhileWriting(HostProgram(), {method, source.string(), dir / "out", "key"},
                                 fs::canonical(dir.path()), 4 << 20));
    EXPECT_EQ(ReadFile(dir / "out"), "old content");
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"out", "source"}));
  }
}

}  // namespace
}  // namespace dorvane::testing
