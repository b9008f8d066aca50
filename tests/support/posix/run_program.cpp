/*
 * Starts a program with its standard streams redirected and its environment changed, waits for it,
 * and returns its exit code, or -1 when it cannot be started or does not exit normally. The
 * argument and environment arrays point into local strings, which must stay alive and unchanged
 * until the spawn call returns.
 */
#include "run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace dorvane::testing {
namespace {

/// Posix spawn file actions, destroyed when done.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }

  void Redirect(int descriptor, const std::filesystem::path& file, int flags) {
    // With no file given, input is at its end at once and output is dropped.
    const char* path = file.empty() ? "/dev/null" : file.c_str();
    posix_spawn_file_actions_addopen(&actions_, descriptor, path, flags, 0644);
  }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

/// The caller's environment as NAME=value entries, with the given variables set on top.
std::vector<std::string> EnvironmentEntries(const Environment& environment) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const bool replaced = std::any_of(environment.begin(), environment.end(), [&](const auto& set) {
      // The '=' must follow the name directly, so setting LANG replaces "LANG=..." but leaves
      // "LANGUAGE=..." in place. The index is within the entry because the name has matched in
      // full by then.
      return std::strncmp(*entry, set.first.c_str(), set.first.size()) == 0 &&
             (*entry)[set.first.size()] == '=';
    });
    if (!replaced) entries.emplace_back(*entry);
  }
  for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
  return entries;
}

}  // namespace

std::filesystem::path CurrentProgram() {
  return std::filesystem::read_symlink("/proc/self/exe");
}

int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
               const ProgramStreams& streams, const Environment& environment) {
  FileActions actions;
  actions.Redirect(0, streams.input, O_RDONLY);
  actions.Redirect(1, streams.output, O_WRONLY | O_CREAT | O_TRUNC);
  actions.Redirect(2, streams.error, O_WRONLY | O_CREAT | O_TRUNC);
  std::vector<char*> argv;
  std::string name = program.string();
  argv.push_back(name.data());
  // The spawn call wants pointers to writable characters, which the const arguments cannot give,
  // so copies are used.
  std::vector<std::string> words = args;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> entries = EnvironmentEntries(environment);
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t child = 0;
  // Returns an error number instead of setting errno. A name with a slash is taken as a path,
  // without a search through PATH.
  if (posix_spawnp(&child, name.c_str(), actions.get(), nullptr, argv.data(), envp.data()) != 0) {
    return -1;
  }
  int status = 0;
  // A signal can interrupt the wait; only then is it tried again, and the child is still
  // collected.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace dorvane::testing
