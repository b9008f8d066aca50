// The threads setting, from the environment and from dorvane.conf beside the program, each
// case in a process of its own (settings are read once), one after another since they share
// the file; and the process's budget across a fork.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "own_process.h"
#include "platform/error.h"
#include "platform/process_threads.h"
#include "work/run_in_order.h"
#include "work/threads_setting.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace dorvane::testing {
namespace {

// What the case's run must find: a number of threads, "processors" for the processors the
// process may use, or the text of the error.
constexpr char kExpected[] = "DORVANE_TEST_EXPECTED_THREADS";

std::filesystem::path SettingsFile() {
  return std::filesystem::canonical(CurrentProgram()).parent_path() / "dorvane.conf";
}

TEST(ThreadsSettingCheck, TheSettingDecides) {
  if (!InOwnProcess()) GTEST_SKIP() << "a case of the table below";
  const char* expected = std::getenv(kExpected);
  ASSERT_NE(expected, nullptr);
  const std::string want = std::string(expected) == "processors"
                               ? std::to_string(UsableProcessors())
                               : std::string(expected);
  std::string found;
  try {
    found = std::to_string(ConfiguredThreads());
    EXPECT_EQ(std::to_string(ThreadBudget::Process().threads()), found);
  } catch (const Error& error) {
    found = error.what();
    // The budget is not made from a setting that is not valid: each use raises it again.
    EXPECT_THROW(ThreadBudget::Process(), Error);
  }
  EXPECT_EQ(found, want);
}

#ifndef _WIN32
TEST(ThreadsSettingCheck, AForkedChildWorksOnItsOwnThread) {
  if (!InOwnProcess()) GTEST_SKIP() << "a case of the table below";
  ThreadBudget& budget = ThreadBudget::Process();
  ASSERT_EQ(budget.threads(), 4u);
  // The parent's workers exist, idle, when it forks.
  std::atomic<int> parts{0};
  RunInOrder(32, [&](size_t) { ++parts; });
  ASSERT_EQ(parts.load(), 32);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(20);  // a wait for the parent's workers would never end
    std::atomic<int> child_parts{0};
    RunInOrder(32, [&](size_t) { ++child_parts; });
    const bool alone = !budget.TryStart([] {}).joinable();
    _exit(child_parts.load() == 32 && alone ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The parent's budget still grants its workers.
  EXPECT_TRUE(budget.TryStart([] {}).joinable());
}
#endif

struct SettingCase {
  std::string name;
  const char* environment;  // DORVANE_THREADS, where "" counts as not set
  const char* file_value;   // the threads line of dorvane.conf; null: no file
  std::string expected;
};

std::string NotValid(const std::string& value, const std::string& where) {
  return "The setting threads = \"" + value + "\" of " + where +
         " is not valid: it must be a whole number from 1 to 1024. Correct the value or remove "
         "the setting.";
}

TEST(ThreadsSettingTest, EnvironmentThenSettingsFile) {
  if (InOwnProcess()) GTEST_SKIP() << "a case's own run starts no other";
  const std::string variable = "the environment variable DORVANE_THREADS";
  const std::string file = "the settings file \"" + SettingsFile().string() + "\"";
  const std::vector<SettingCase> cases = {
      {"unset", "", nullptr, "processors"},
      {"valid", "3", nullptr, "3"},
      {"one", "1", nullptr, "1"},
      {"most", "1024", nullptr, "1024"},
      {"zero", "0", nullptr, NotValid("0", variable)},
      {"negative", "-1", nullptr, NotValid("-1", variable)},
      {"letters", "abc", nullptr, NotValid("abc", variable)},
      {"beyond", "1025", nullptr, NotValid("1025", variable)},
      {"huge", "99999999999999999999", nullptr, NotValid("99999999999999999999", variable)},
      {"spaced", "2 ", nullptr, NotValid("2 ", variable)},
      {"file", "", "6", "6"},
      {"file_bad", "", "many", NotValid("many", file)},
      {"file_zero", "", "0", NotValid("0", file)},
      {"environment_first", "2", "many", "2"},
  };
  for (const SettingCase& c : cases) {
    std::filesystem::remove(SettingsFile());
    if (c.file_value != nullptr) {
      std::ofstream(SettingsFile()) << "# threads of the case\nthreads = " << c.file_value << "\n";
    }
    const Environment environment = {{kExpected, c.expected}, {"DORVANE_THREADS", c.environment}};
    SCOPED_TRACE(c.name);
    RunInOwnProcess({c.name, "ThreadsSettingCheck.TheSettingDecides", environment});
  }
  std::filesystem::remove(SettingsFile());
#ifndef _WIN32
  RunInOwnProcess(
      {"fork", "ThreadsSettingCheck.AForkedChildWorksOnItsOwnThread", {{"DORVANE_THREADS", "4"}}});
#endif
}

}  // namespace
}  // namespace dorvane::testing
