// The archive methods find the engine, 7z.dll, beside the library: a copy of dorvane.dll in a
// fresh directory, alone or with a stand-in engine copied there as 7z.dll. Each case loads its
// own copy of the library through its exports, as a host would.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "archive_test_util.h"
#include "component_client.h"
#include "library_fixture.h"

namespace dorvane::testing {
namespace {

namespace fs = std::filesystem;

struct EngineCase {
  const char* name;
  const char* engine;  // the stand-in copied as 7z.dll, or null for none
  const char* error;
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
    EXPECT_EQ(host::Utf8(outcome.error), c.error);
    EXPECT_FALSE(fs::exists(call.must_not_exist)) << "written before the engine was there";
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineBesideLibraryTest,
                         ::testing::Values(EngineCase{"none", nullptr,
                                                      "Error loading library 7z.dll"},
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

}  // namespace
}  // namespace dorvane::testing
