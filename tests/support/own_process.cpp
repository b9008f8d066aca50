/*
 * Runs one row of a case table by starting the same test program again with the row's environment
 * and filter, then judges that run by its exit code and its printed text. A marker variable in the
 * new process makes InOwnProcess() true there, which stops OwnProcessTest from starting further
 * processes.
 */
#include "own_process.h"

#include <cstdlib>

#include "library_fixture.h"

namespace dorvane::testing {
namespace {

constexpr char kOwnProcessVariable[] = "DORVANE_TEST_OWN_PROCESS";

/// The count of GoogleTest's closing line, "[==========] N tests from M test suites ran.";
/// 0 when the run has none.
int TestsRun(const std::string& text) {
  const std::string marker = "[==========] ";
  // The opening line, "Running N tests", has the same marker, so the last one is searched for. A
  // run that broke off early finds only that line, which lacks " ran.", and counts as 0.
  const size_t at = text.rfind(marker);
  if (at == std::string::npos) return 0;
  const size_t start = at + marker.size();
  const size_t end = text.find('\n', start);
  const std::string line = text.substr(start, end == std::string::npos ? end : end - start);
  if (line.find(" ran.") == std::string::npos) return 0;
  // atoi stops at the first character that is no digit: "3 tests from ..." gives 3.
  return std::atoi(line.c_str());
}

}  // namespace

std::string OwnProcessCaseName(const ::testing::TestParamInfo<OwnProcessCase>& info) {
  return info.param.name;
}

bool InOwnProcess() {
  const char* value = std::getenv(kOwnProcessVariable);
  return value != nullptr && *value != '\0';
}

// A program that uses InOwnProcess instantiates the cases.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(OwnProcessTest);

TEST_P(OwnProcessTest, RunsInItsOwnProcess) {
  if (InOwnProcess()) GTEST_SKIP() << "a case's own run starts no other";
  RunInOwnProcess(GetParam());
}

void RunInOwnProcess(const OwnProcessCase& c) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string stem = std::string("dorvane-") + test->test_suite_name() + "-" + test->name();
  // Names of parameterized tests contain '/', which would name directories that do not exist:
  // "TextSetting/OwnProcessTest" becomes "TextSetting_OwnProcessTest".
  for (char& ch : stem) {
    if (ch == '/') ch = '_';
  }
  const std::filesystem::path directory(::testing::TempDir());
  const ProgramStreams streams{
      .input = {}, .output = directory / (stem + ".out"), .error = directory / (stem + ".err")};
  Environment environment = c.environment;
  environment.emplace_back(kOwnProcessVariable, "1");
  const int status =
      RunProgram(CurrentProgram(), {"--gtest_filter=" + c.filter}, streams, environment);
  const std::string text = ReadFile(streams.output) + ReadFile(streams.error);
  std::filesystem::remove(streams.output);
  std::filesystem::remove(streams.error);
  EXPECT_EQ(status, 0) << text;
  // A filter that picks nothing, or checks that skip, would pass without checking anything.
  EXPECT_GT(TestsRun(text), 0) << "no test of " << c.filter << " ran\n" << text;
  EXPECT_EQ(text.find("[  SKIPPED ]"), std::string::npos) << text;
}

}  // namespace dorvane::testing
