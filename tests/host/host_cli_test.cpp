// The command-line host as a user runs it: its output, its exit status and its messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "command_line.h"
#include "library_fixture.h"
#include "run_program.h"

namespace dorvane::testing {
namespace {

struct HostRun {
  int status = -1;
  std::string out;
  std::string err;
};

/// A program's text output with its line ends as "\n" (Windows writes "\r\n").
std::string TextOutput(std::string text) {
#ifdef _WIN32
  std::string lines;
  for (size_t i = 0; i < text.size(); ++i) {
    // Drops a "\r" only when "\n" follows, so "a\r\nb\rc" becomes "a\nb\rc" and a stray carriage
    // return still shows up in a comparison.
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
  }
  return lines;
#else
  return text;
#endif
}

#ifdef _WIN32
const std::string kDefaultOutputDirectory = "c:\\temp\\";
#else
const std::string kDefaultOutputDirectory = "/tmp/";
#endif

class HostCliTest : public ::testing::Test {
 protected:
  /// Runs the host with the arguments (shell words) and the text on its standard input.
  HostRun RunHost(const std::string& args, const std::string& input = "") {
    // Input always comes from a file, even an empty one, so the host meets end of file instead of
    // waiting on a terminal.
    WriteFile(dir / "stdin.txt", input);
    HostRun run;
#ifdef _WIN32
    // Started directly with a UTF-16 command line, as a Windows shell starts it; cmd.exe would
    // pass the words through the ANSI code page.
    ProgramStreams streams;
    streams.input = dir.path() / "stdin.txt";
    streams.output = dir.path() / "out.txt";
    streams.error = dir.path() / "err.txt";
    run.status =
        RunProgram(DORVANE_BINARY_DIR "/dorvane.exe", host::SplitCommandLine(args), streams);
#else
    // The arguments go in unquoted so that the shell splits them, while the paths are in single
    // quotes. The closing echo saves the host's exit status in a file and makes the whole command
    // end with echo's own status, so an expected failure of the host is not a failure of the shell
    // command.
    const std::string command = "'" DORVANE_BINARY_DIR "/dorvane' " + args + " <'" +
                                dir / "stdin.txt" + "' >'" + dir / "out.txt" + "' 2>'" +
                                dir / "err.txt" + "'; echo $? >'" + dir / "status.txt" + "'";
    RunTool(command);
    // std::stoi ignores the line end after the number and throws if the file is empty.
    run.status = std::stoi(ReadFile(dir.path() / "status.txt"));
#endif
    run.out = TextOutput(ReadFile(dir.path() / "out.txt"));
    run.err = TextOutput(ReadFile(dir.path() / "err.txt"));
    return run;
  }

  // Each test gets a new fixture and so a new directory. Runs within one test overwrite the same
  // stream files, which is why RunHost copies their contents into the HostRun.
  TempDir dir;
};

/// A version-4 GUID in its braced upper-case form, then a line end.
bool IsGuidLine(const std::string& text) {
  // In the shape "x" stands for an upper-case hex digit and "V" for the variant digit 8, 9, A or
  // B; other characters, the version digit 4 among them, must match as they are. The length must
  // be 39 with the line end, so a second line or a missing one fails.
  const std::string shape = "{xxxxxxxx-xxxx-4xxx-Vxxx-xxxxxxxxxxxx}\n";
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    const char c = text[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    const bool fits = shape[i] == 'x'   ? hex
                      : shape[i] == 'V' ? std::string("89AB").find(c) != std::string::npos
                                        : c == shape[i];
    if (!fits) return false;
  }
  return true;
}

TEST_F(HostCliTest, DescribeShowsTheRegistration) {
  const HostRun run = RunHost("describe");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  for (const std::string& line : std::vector<std::string>{
           "Host: dorvane " DORVANE_VERSION "\n",
           "Classes: TFilesClass\n",
           "Extension: Files\n",
           "Methods: 8\n",
           "  0 ExtractArc / РаспаковатьАрхив: 2 parameters\n"
           "      archive: default \"\"\n"
           "      output directory: default \"" +
               kDefaultOutputDirectory + "\"\n",
           "  1 FLCript / ШифроватьФайл: 3 parameters\n"
           "      source: default \"\"\n"
           "      destination: default \"\"\n"
           "      key: default \"\"\n",
           "  3 GetGUID / GUID: 0 parameters, returns a value\n"
           "  4 FileMD5 / MD5: 1 parameter, returns a value\n"
           "      file: no default\n",
           "  5 PackDir / УпаковатьПапку: 3 parameters\n"
           "      directory: default \"\"\n"
           "      archive: default \"\"\n"
           "      format: default \".7Z\"\n",
           "  7 FileVers / ВерсияФайла: 1 parameter, returns a value\n"
           "      file: no default\n",
           "Properties: 1\n  0 PropertyInt / СвойствоЧисло: read-write\n",
       }) {
    EXPECT_NE(run.out.find(line), std::string::npos) << "missing: " << line << "in:\n" << run.out;
  }
  // The methods that set no result are not said to return one.
  EXPECT_EQ(run.out.find("РаспаковатьАрхив: 2 parameters, returns"), std::string::npos);
  EXPECT_EQ(run.out.find("УпаковатьФайл: 3 parameters, returns"), std::string::npos);
}

TEST_F(HostCliTest, DescribeShowsAnUnknownLibraryAsRegistered) {
  // A method the host has no notes of is shown with its registered result flag.
  const HostRun run = RunHost("--library '" DORVANE_FAULTY_LIBRARY "' describe");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("  0 Fail / Fail: 0 parameters, returns a value\n"), std::string::npos)
      << run.out;
}

TEST_F(HostCliTest, VersionIsTheBuildsVersion) {
  const HostRun run = RunHost("--version");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "dorvane " DORVANE_VERSION "\n");
  EXPECT_EQ(run.err, "");
}

#ifdef _WIN32
TEST_F(HostCliTest, LibraryAndHostFilesCarryTheVersion) {
  // Windows shows a file's version from its version resource, as FileVers reads it.
  for (const char* file : {"dorvane.dll", "dorvane.exe"}) {
    SCOPED_TRACE(file);
    const HostRun run = RunHost(std::string("FileVers '" DORVANE_BINARY_DIR "/") + file + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind(DORVANE_VERSION ";Dorvane developers;", 0), 0u) << run.out;
  }
}
#endif

TEST_F(HostCliTest, GuidCallPrintsANewGuid) {
  const HostRun first = RunHost("GUID");
  const HostRun second = RunHost("GetGUID");
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_TRUE(IsGuidLine(first.out)) << first.out;
  EXPECT_TRUE(IsGuidLine(second.out)) << second.out;
  // The two runs are separate processes, so a generator that started from the same state each time
  // would fail here.
  EXPECT_NE(first.out, second.out);
  EXPECT_EQ(first.err, "");
}

TEST_F(HostCliTest, ScriptKeepsStateAcrossCommands) {
  // The property starts at -1 and is read five times. '$1f' is hexadecimal, 16 + 15 = 31, and is
  // written and read through the second name; "  42" shows that leading blanks are accepted, and
  // abc, which is no number, stores 0. The blank line and both comments print nothing.
  WriteFile(dir.path() / "script.txt",
            "# PropertyInt through both of its names\n"
            "\n"
            "get PropertyInt\n"
            "set PropertyInt 15\n"
            "   # an indented comment\n"
            "get PropertyInt\n"
            "set СвойствоЧисло '$1f'\n"
            "get СвойствоЧисло\n"
            "set PropertyInt \"  42\"\n"
            "get PropertyInt\n"
            "set PropertyInt abc\r\n"
            "get PropertyInt\n");
  const HostRun run = RunHost("--script '" + dir / "script.txt" + "'");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "-1\n15\n31\n42\n0\n");
}

TEST_F(HostCliTest, CommandsFromStandardInput) {
  const HostRun run = RunHost("-", "set PropertyInt 7\nget PropertyInt\nGUID\n");
  EXPECT_EQ(run.status, 0) << run.err;
  // This must be an ASSERT: on output shorter than two characters the substr(2) below would throw.
  ASSERT_EQ(run.out.substr(0, 2), "7\n") << "no prompt when the input is not a terminal";
  EXPECT_TRUE(IsGuidLine(run.out.substr(2))) << run.out;
}

TEST_F(HostCliTest, ScriptStopsAtTheFirstFailingCommand) {
  // The first line prints -1 and the second fails. A single -1 in the output shows that the third
  // never ran and that earlier output is kept. The error counts script lines from 1.
  WriteFile(dir.path() / "script.txt", "get PropertyInt\nNoSuchMethod\nget PropertyInt\n");
  const HostRun run = RunHost("--script '" + dir / "script.txt" + "'");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "-1\n");
  EXPECT_NE(run.err.find("script.txt:2: Unknown method NoSuchMethod"), std::string::npos)
      << run.err;
}

TEST_F(HostCliTest, UsageErrorsExitWithTwo) {
  const struct {
    const char* args;
    const char* message;
  } rows[] = {
      {"NoSuchMethod", "Unknown method NoSuchMethod"},
      {"GetGUID extra", "Too many arguments for GetGUID"},
      {"FileMD5 a b", "Too many arguments for FileMD5"},
      {"get NoSuchProperty", "unknown property NoSuchProperty"},
      {"set PropertyInt", "usage: set NAME VALUE"},
      {"describe now", "describe takes no arguments"},
      {"", "no command given"},
      {"--frobnicate describe", "unknown option --frobnicate"},
      {"--script /nonexistent/script.txt", "cannot read the script"},
      {"--library /nonexistent/libdorvane.so describe", "Cannot load /nonexistent/libdorvane.so"},
      {"--library /etc/hostname describe", "Cannot load /etc/hostname"},
  };
  // Every row must fail without writing to standard output, so a script that captures the output
  // never takes an error for a result.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args);
    const HostRun run = RunHost(row.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
    // The first line end must also be the last character. With an empty text both sides would
    // equal npos, so it is the message check above that rules out silence.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  }
}

TEST_F(HostCliTest, NamesAndPathsBeyondAsciiFromTheCommandLine) {
  // Western, then beyond the Western code page the Windows tests run in.
  for (const std::string name : {"café.txt", "тест😀.txt"}) {
    // Utf8Path is needed because a narrow string is not read as UTF-8 by std::filesystem::path on
    // Windows.
    WriteFile(Utf8Path(dir / name), "abc");
    const HostRun md5 = RunHost("MD5 '" + dir / name + "'");
    EXPECT_EQ(md5.status, 0) << md5.err;
    // This is the well-known MD5 of "abc", so the host reached the right file and not merely some
    // file.
    EXPECT_EQ(md5.out, "900150983CD24FB0D6963F7D28E17F72\n") << name;
  }
  // Methods by their Cyrillic names, on files of such names.
  const std::string plain = dir / "тест😀.txt", coded = dir / "шифр😀.bin", back = dir / "назад😀.txt";
  const HostRun crypt = RunHost("ШифроватьФайл '" + plain + "' '" + coded + "' k");
  EXPECT_EQ(crypt.status, 0) << crypt.err;
  // Checked so that the round trip below cannot pass with a method that merely copies the file.
  EXPECT_NE(ReadFile(Utf8Path(coded)), "abc");
  const HostRun decrypt = RunHost("ДешифроватьФайл '" + coded + "' '" + back + "' k");
  EXPECT_EQ(decrypt.status, 0) << decrypt.err;
  EXPECT_EQ(ReadFile(Utf8Path(back)), "abc");
  const HostRun property = RunHost("get СвойствоЧисло");
  EXPECT_EQ(property.status, 0) << property.err;
  EXPECT_EQ(property.out, "-1\n");
  const HostRun unknown = RunHost("ВерсияФайлов x");
  EXPECT_EQ(unknown.status, 2);
  // The whole text is compared, so the Cyrillic name must also come back intact on the error
  // stream.
  EXPECT_EQ(unknown.err, "dorvane: Unknown method ВерсияФайлов\n");
}

TEST_F(HostCliTest, FailedCallExitsWithOneAndTheLibrarysText) {
  const HostRun run = RunHost("--library '" DORVANE_FAULTY_LIBRARY "' Fail");
  // Status 1 means that the library's call failed, while 2 is kept for commands the host itself
  // rejects. The library's text stands alone, without the "dorvane: " prefix.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Disk on fire\n");
}

TEST_F(HostCliTest, ReportsABlockTheLibraryFreedButNeverGot) {
  // FreeForeign itself reports success, so the status of 1 can come only from the host's count of
  // foreign frees. The option is also given in its "=" form here.
  const HostRun run = RunHost("--library='" DORVANE_FAULTY_LIBRARY "' FreeForeign");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("the library freed 1 block(s) that the host never allocated"),
            std::string::npos)
      << run.err;
}

TEST_F(HostCliTest, HelpExplainsTheCommands) {
  const HostRun run = RunHost("--help");
  EXPECT_EQ(run.status, 0);
  for (const char* word : {"describe", "get NAME", "set NAME VALUE", "--script FILE",
                           "--library PATH", "--version", "Exit status"}) {
    EXPECT_NE(run.out.find(word), std::string::npos) << word;
  }
}

// These rules matter to the tests above too, since on Windows RunHost splits its arguments with
// this function. Single quotes keep backslashes, so 'c:\\temp\\' may end in one. Inside double
// quotes a backslash escapes a quote or another backslash but stays before n. Touching pieces join
// into one word, and '' is an empty word, whereas an empty line has no words.
TEST(CommandLineTest, SplitsLikeAShell) {
  const struct {
    const char* line;
    std::vector<std::string> words;
  } rows[] = {
      {"set PropertyInt 15", {"set", "PropertyInt", "15"}},
      {"  spaced\tout  ", {"spaced", "out"}},
      {"FileMD5 \"two words.txt\"", {"FileMD5", "two words.txt"}},
      {"ExtractArc 'c:\\temp\\' x", {"ExtractArc", "c:\\temp\\", "x"}},
      {"a\\ b", {"a b"}},
      {"\"say \\\"hi\\\" \\\\ \\n\"", {"say \"hi\" \\ \\n"}},
      {"pre'mid dle'post", {"premid dlepost"}},
      {"'' \"\"", {"", ""}},
      {"", {}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(host::SplitCommandLine(row.line), row.words) << row.line;
  }
  // A quote left open is an error; the rest of the line is not taken as the word.
  EXPECT_THROW(host::SplitCommandLine("set x 'open"), host::UsageError);
  EXPECT_THROW(host::SplitCommandLine("set x \"open"), host::UsageError);
  EXPECT_TRUE(host::IsSkippedLine("   "));
  EXPECT_TRUE(host::IsSkippedLine("  # note"));
  // "#" starts a comment only as the first character after blanks, so a value may contain it.
  EXPECT_FALSE(host::IsSkippedLine("get x # not a comment"));
}

TEST(HostMemoryTest, CountsBlocksAndForeignFrees) {
  host::HostMemory memory;
  // The operations are called through the table with the manager as first argument, the way a
  // library reaches them.
  auto* manager = static_cast<THostMemoryManager*>(memory.Manager());
  auto allocate = reinterpret_cast<DvAllocateBlockOp>(manager->Table[DV_MEMORY_ALLOCATE_BLOCK]);
  auto free_block = reinterpret_cast<DvFreeBlockOp>(manager->Table[DV_MEMORY_FREE_BLOCK]);

  void* slot = nullptr;
  ASSERT_EQ(allocate(manager, &slot, 6), 1);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(memory.LiveBlocks(), 1u);
  free_block(manager, &slot);
  // Freeing also nulls the caller's pointer, which is why the operation takes its address.
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(memory.LiveBlocks(), 0u);
  EXPECT_EQ(memory.ForeignFrees(), 0u);

  // A local variable's address is a block the manager never gave out, so the free must be counted
  // and the memory left alone.
  int stranger = 0;
  slot = &stranger;
  free_block(manager, &slot);
  EXPECT_EQ(memory.ForeignFrees(), 1u);

  memory.RefuseAllocations(true);
  // Reset first, so that the last check shows a refused request leaving the pointer null.
  slot = nullptr;
  EXPECT_EQ(allocate(manager, &slot, 6), 0);
  EXPECT_EQ(slot, nullptr);
}

}  // namespace
}  // namespace dorvane::testing
