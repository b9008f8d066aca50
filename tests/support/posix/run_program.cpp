#include "run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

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
    const char* path = file.empty() ? "/dev/null" : file.c_str();
    posix_spawn_file_actions_addopen(&actions_, descriptor, path, flags, 0644);
  }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace

int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
               const ProgramStreams& streams) {
  FileActions actions;
  actions.Redirect(0, streams.input, O_RDONLY);
  actions.Redirect(1, streams.output, O_WRONLY | O_CREAT | O_TRUNC);
  actions.Redirect(2, streams.error, O_WRONLY | O_CREAT | O_TRUNC);
  std::vector<char*> argv;
  std::string name = program.string();
  argv.push_back(name.data());
  std::vector<std::string> words = args;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, name.c_str(), actions.get(), nullptr, argv.data(), environ) != 0) {
    return -1;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace dorvane::testing
