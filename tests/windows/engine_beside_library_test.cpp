// The archive methods find the engine, 7z.dll, beside the library: a copy of dorvane.dll in a
// fresh directory, alone or with a stand-in engine copied there as 7z.dll. Each case loads its
// own copy of the library through its exports, as a host would.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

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

}  // namespace
}  // namespace dorvane::testing
