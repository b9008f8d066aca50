// The archive methods find the engine, 7z.dll, beside the library: a copy of dorvane.dll in a
// fresh directory, alone or with a stand-in engine copied there as 7z.dll. Each case loads its
// own copy of the library through its exports, as a host would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "archive_test_util.h"
#include "component_client.h"
#include "library_fixture.h"
#include "own_process.h"

namespace dorvane::testing {
namespace {

namespace fs = std::filesystem;

struct EngineCase {
  const char* name;
  const char* engine;  // the stand-in copied as 7z.dll, or null for none
  const char* error;   // null: the error that no engine is there
};

void PrintTo(const EngineCase& c, std::ostream* out) {
  *out << c.name;
}

class EngineBesideLibraryTest : public ::testing::TestWithParam<EngineCase> {};

TEST_P(EngineBesideLibraryTest, ArchiveMethodsReportIt) {
  const EngineCase& c = GetParam();
  TempDir deployed;
  fs::copy_file(DORVANE_LIBRARY_PATH, deployed.path() / "dorvane.dll");
  if (c.engine != nullptr) fs::copy_file(c.engine, deployed.path() / "7z.dll");
  TempDir work;
  WriteFile(work.path() / "a.zip", "not looked at: the engine is loaded first");
  WriteFile(work.path() / "src" / "x.txt", "x");

  host::Library library(deployed / "dorvane.dll");
  host::HostMemory memory;
  host::Component component(library, memory);
  const struct {
    const char* method;
    std::vector<std::string> args;
    std::string must_not_exist;
  } calls[] = {
      {"ExtractArc", {work / "a.zip", work / "out"}, work / "out\\x.txt"},
      {"PackDir", {work / "src", work / "p.7z", ".7z"}, work / "p.7z"},
      {"PackFile", {work / "src\\x.txt", work / "f.zip", ".zip"}, work / "f.zip"},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call.method);
    std::vector<std::u16string> args;
    for (const std::string& arg : call.args) args.push_back(host::Utf16(arg));
    const host::CallOutcome outcome = component.Call(host::Utf16(call.method), args);
    EXPECT_FALSE(outcome.ok);
    if (c.error != nullptr) {
      EXPECT_EQ(host::Utf8(outcome.error), c.error);
    } else {
      // Every place tried, each with the loader's reason, and what to do.
      const std::string cause = " (" + MissingLibraryCause() + ")";
      EXPECT_EQ(
          host::Utf8(outcome.error),
          "The archive engine could not be loaded from: " + Utf8Text(deployed.path() / "7z.dll") +
              cause + ", 7z.dll" + cause + "; put 7z.dll beside the library or set 7z_library");
    }
    EXPECT_FALSE(fs::exists(call.must_not_exist)) << "written before the engine was there";
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineBesideLibraryTest,
                         ::testing::Values(EngineCase{"none", nullptr, nullptr},
                                           EngineCase{"no_create_object", DORVANE_FAKE_ENGINE_0,
                                                      "7z.dll is not a 7z library"},
                                           EngineCase{"no_handler_property", DORVANE_FAKE_ENGINE_1,
                                                      "7z.dll is not a Format library"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder of any name, beyond the ANSI code page of the Western user the tests run as: the
// library finds the engine and its settings file beside it there.
TEST(EngineBesideLibraryTest, AFolderOfAnyNameIsUsedAsItIs) {
  TempDir root;
  const fs::path deployed = root.path() / Utf8Path("движок😀");
  fs::create_directories(deployed);
  fs::copy_file(DORVANE_LIBRARY_PATH, deployed / "dorvane.dll");
  fs::copy_file(DORVANE_WINDOWS_ENGINE, deployed / "7z.dll");
  WriteFile(deployed / "dorvane.conf", "cipher_key = 0123456789AB\n");
  TempDir work;
  WriteFile(work.path() / "a.zip", StoredZip({{"x.txt", "x"}}));
  WriteFile(work.path() / "plain.txt", "plain");

  host::Library library(Utf8Text(deployed / "dorvane.dll"));
  host::HostMemory memory;
  host::Component component(library, memory);
  const host::CallOutcome extracted =
      component.Call(u"ExtractArc", {host::Utf16(work / "a.zip"), host::Utf16(work / "out")});
  EXPECT_TRUE(extracted.ok) << host::Utf8(extracted.error);
  EXPECT_EQ(ReadFile(work.path() / "out" / "x.txt"), "x");
  // An empty key takes the default key of the settings file.
  const host::CallOutcome coded = component.Call(
      u"FLCript", {host::Utf16(work / "plain.txt"), host::Utf16(work / "coded.bin"), u""});
  EXPECT_TRUE(coded.ok) << host::Utf8(coded.error);
  EXPECT_TRUE(fs::exists(work.path() / "coded.bin"));
}

// Archives the engine's methods are tried on, and whether each call did its work.
struct EngineWork {
  std::u16string extract_error;
  std::u16string pack_error;
};

EngineWork UseEngine(host::Component& component, const TempDir& work) {
  WriteFile(work.path() / "a.zip", StoredZip({{"x.txt", "x"}}));
  WriteFile(work.path() / "src" / "y.txt", "y");
  const host::CallOutcome extracted =
      component.Call(u"ExtractArc", {host::Utf16(work / "a.zip"), host::Utf16(work / "out")});
  const host::CallOutcome packed =
      component.Call(u"PackDir", {host::Utf16(work / "src"), host::Utf16(work / "p.7z"), u".7z"});
  // Braced: the checks expand to an if of their own.
  if (extracted.ok) {
    EXPECT_EQ(ReadFile(work.path() / "out" / "x.txt"), "x");
  }
  if (packed.ok) {
    EXPECT_TRUE(fs::exists(work.path() / "p.7z"));
  }
  return {extracted.ok ? u"" : extracted.error, packed.ok ? u"" : packed.error};
}

/// Folders beyond the Western code page the tests run in, each beside the look-alike its name
/// would become in that code page's 8-bit form ("nōtes" reads "notes"), which holds a stand-in
/// engine: a setting read as 8-bit text would load that one.
struct EngineFolders {
  TempDir root;
  fs::path cyrillic = root.path() / Utf8Path("движок😀");
  fs::path accented = root.path() / Utf8Path("nōtes");
  fs::path look_alike = root.path() / "notes";

  EngineFolders() {
    for (const fs::path& folder : {cyrillic, accented, look_alike}) fs::create_directories(folder);
    fs::copy_file(DORVANE_WINDOWS_ENGINE, cyrillic / "7z.dll");
    fs::copy_file(DORVANE_WINDOWS_ENGINE, accented / "7z.dll");
    fs::copy_file(DORVANE_FAKE_ENGINE_0, accented / "fake.dll");
    fs::copy_file(DORVANE_FAKE_ENGINE_0, look_alike / "7z.dll");
  }
};

// The engine named by DORVANE_7Z_LIBRARY, which the library reads once per load: each case
// is a run of this program with its own environment, in which DORVANE_TEST_EXPECTED_ERROR
// holds the error expected of both methods (none: they work).
class EngineSettingTest : public LibraryTest {};

std::u16string WideVariable(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  return value == nullptr ? std::u16string() : std::u16string(value, value + wcslen(value));
}

TEST_F(EngineSettingTest, NamedEngineIsUsed) {
  if (!InOwnProcess()) GTEST_SKIP() << "a case of EngineSettingTest.EveryNameOfTheVariable";
  ASSERT_FALSE(WideVariable(L"DORVANE_7Z_LIBRARY").empty());
  const std::u16string expected = WideVariable(L"DORVANE_TEST_EXPECTED_ERROR");
  const EngineWork done = UseEngine(*component, dir);
  EXPECT_EQ(host::Utf8(done.extract_error), host::Utf8(expected));
  EXPECT_EQ(host::Utf8(done.pack_error), host::Utf8(expected));
}

TEST_F(EngineSettingTest, EveryNameOfTheVariable) {
  const EngineFolders folders;
  const std::string cyrillic = Utf8Text(folders.cyrillic / "7z.dll");
  const std::string accented = Utf8Text(folders.accented / "7z.dll");
  const std::string missing = Utf8Text(folders.cyrillic / "none.dll");
  const std::string fake = Utf8Text(folders.accented / "fake.dll");
  const struct {
    const char* name;
    std::string library;
    std::string error;  // the whole name, as the variable gave it
  } cases[] = {
      {"cyrillic_and_emoji", cyrillic, ""},
      {"not_its_look_alike", accented, ""},
      {"missing", missing,
       "The archive engine could not be loaded from: " + missing + " (" + MissingLibraryCause() +
           "); correct the environment variable DORVANE_7Z_LIBRARY, or unset it to use the "
           "installed engine"},
      {"not_an_engine", fake, fake + " is not a 7z library"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunInOwnProcess(
        {c.name,
         "EngineSettingTest.NamedEngineIsUsed",
         {{"DORVANE_7Z_LIBRARY", c.library}, {"DORVANE_TEST_EXPECTED_ERROR", c.error}}});
  }
}

// The same setting in dorvane.conf beside a copy of the library: a file marked as UTF-8 holds
// any name; one without the mark is the ANSI code page's text, as such files were written.
TEST_F(EngineSettingTest, SettingsFileNamesTheEngine) {
  const EngineFolders folders;
  const std::string accented = Utf8Text(folders.accented / "7z.dll");
  ASSERT_EQ(Utf8Text(folders.root.path())
                .find_first_not_of(
                    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789:\\/_-. "),
            std::string::npos)
      << "the ANSI file below needs an ASCII temporary folder";
  const fs::path western = folders.root.path() / Utf8Path("motör");
  fs::create_directories(western);
  fs::copy_file(DORVANE_WINDOWS_ENGINE, western / "7z.dll");
  const std::string western_ansi = Utf8Text(folders.root.path()) + "\\mot\xF6r\\7z.dll";
  const struct {
    const char* name;
    std::string conf;
  } cases[] = {
      {"marked_utf8",
       "\xEF\xBB\xBF"
       "7z_library = " +
           accented + "\n"},
      {"ansi", "7z_library = " + western_ansi + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path deployed = folders.root.path() / c.name;
    fs::create_directories(deployed);
    fs::copy_file(DORVANE_LIBRARY_PATH, deployed / "dorvane.dll");
    WriteFile(deployed / "dorvane.conf", c.conf);
    host::Library library(Utf8Text(deployed / "dorvane.dll"));
    host::HostMemory memory;
    host::Component component(library, memory);
    TempDir work;
    const EngineWork done = UseEngine(component, work);
    EXPECT_EQ(host::Utf8(done.extract_error), "");
    EXPECT_EQ(host::Utf8(done.pack_error), "");
  }
}

}  // namespace
}  // namespace dorvane::testing
