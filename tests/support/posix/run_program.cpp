/*
 * Starts child programs with posix_spawnp and either waits for their exit status or kills them at
 * a chosen moment. Start builds the redirections, arguments and environment for both uses;
 * RunProgram then waits, while KillChildWhen polls a condition and sends SIGKILL. The condition is
 * the caller's own, or WritesBelow, which reads the child's open descriptors from /proc. Once a
 * child has started, each path waits for it, so none is left as a zombie, and its process id must
 * not be used after that.
 */
#include "run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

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
    // /dev/null gives a reader an immediate end of file and swallows what a writer sends.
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
    // The whole name has to match: setting PATH drops "PATH=/bin" but keeps "PATHS=x", where the
    // character after the first four is "S" and not "=". Without this the child would get two
    // entries of one name.
    const bool replaced = std::any_of(environment.begin(), environment.end(), [&](const auto& set) {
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
  // The link is read rather than returned, because /proc/self would mean another process once a
  // child opened it.
  return std::filesystem::read_symlink("/proc/self/exe");
}

namespace {

/// Starts the program; its process id, or -1 when it cannot be started.
pid_t Start(const std::filesystem::path& program, const std::vector<std::string>& args,
            const ProgramStreams& streams, const Environment& environment) {
  FileActions actions;
  actions.Redirect(0, streams.input, O_RDONLY);
  actions.Redirect(1, streams.output, O_WRONLY | O_CREAT | O_TRUNC);
  actions.Redirect(2, streams.error, O_WRONLY | O_CREAT | O_TRUNC);
  std::vector<char*> argv;
  std::string name = program.string();
  argv.push_back(name.data());
  // The spawn call takes pointers to writable text, so the arguments are copied. name, words and
  // entries must stay alive and unchanged until it returns, since argv and envp only point into
  // them; a null pointer ends each array.
  std::vector<std::string> words = args;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> entries = EnvironmentEntries(environment);
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, name.c_str(), actions.get(), nullptr, argv.data(), envp.data()) != 0) {
    return -1;
  }
  return child;
}

/// Waits for the child to end: its wait status, or -1.
int WaitFor(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    // A signal handled in this process can interrupt the wait with EINTR while the child still
    // runs, so only other errors give up.
    if (errno != EINTR) return -1;
  }
  return status;
}

/// True when the process holds open for writing a file below directory of at least min_bytes,
/// named or not.
bool WritesBelow(pid_t child, const std::filesystem::path& directory, uint64_t min_bytes) {
  namespace fs = std::filesystem;
  const fs::path descriptors = "/proc/" + std::to_string(child) + "/fd";
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(descriptors, error)) {
    const std::string target = fs::read_symlink(entry.path(), error).string();
    // The added "/" makes this a match on whole directory names: for /tmp/a, the file /tmp/a/x
    // counts and /tmp/ab/x does not. Pipes and sockets have targets such as "pipe:[123]" and drop
    // out here too.
    if (error || target.rfind(directory.string() + "/", 0) != 0) continue;
    std::ifstream info("/proc/" + std::to_string(child) + "/fdinfo/" +
                       entry.path().filename().string());
    std::string field;
    unsigned flags = 0;
    while (info >> field) {
      // fdinfo prints the open flags in octal, so 0100001 has the access mode 1, which is
      // O_WRONLY.
      if (field == "flags:" && info >> std::oct >> flags) break;
    }
    struct stat status {};
    // stat goes through the /proc entry and reaches the open file itself, so the size is found
    // even when the file no longer has a name.
    if ((flags & O_ACCMODE) != O_RDONLY && ::stat(entry.path().c_str(), &status) == 0 &&
        static_cast<uint64_t>(status.st_size) >= min_bytes) {
      return true;
    }
  }
  return false;
}

}  // namespace

int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
               const ProgramStreams& streams, const Environment& environment) {
  const pid_t child = Start(program, args, streams, environment);
  if (child < 0) return -1;
  const int status = WaitFor(child);
  // A child ended by a signal has no exit status and gives -1, apart from the 0 to 255 of a normal
  // exit.
  return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

/// KillWhen, with the child's process id for ready to look at.
bool KillChildWhen(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::function<bool(pid_t)>& ready) {
  const pid_t child = Start(program, args, {}, {});
  if (child < 0) return false;
  bool caught = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!caught && std::chrono::steady_clock::now() < deadline) {
    // With WNOHANG the call returns at once, and gives the child's id only when it has ended. That
    // also reaps it, so the function must leave here: the id may be reused, and the kill below
    // could hit another process.
    if (waitpid(child, nullptr, WNOHANG) == child) return false;  // it ended first
    caught = ready(child);
    if (!caught) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(child, SIGKILL);
  // This runs after a timeout too, to reap the killed child. If the child exited between ready and
  // the kill, its status shows a normal exit and the answer is false although caught is set.
  const int status = WaitFor(child);
  return caught && status >= 0 && WIFSIGNALED(status);
}

}  // namespace

bool KillWhen(const std::filesystem::path& program, const std::vector<std::string>& args,
              const std::function<bool()>& ready) {
  return KillChildWhen(program, args, [&](pid_t) { return ready(); });
}

bool KillWhileWriting(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& directory, uint64_t min_bytes) {
  return KillChildWhen(program, args,
                       [&](pid_t child) { return WritesBelow(child, directory, min_bytes); });
}

}  // namespace dorvane::testing
