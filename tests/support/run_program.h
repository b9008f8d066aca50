// Runs a program directly, without a shell (on Windows a shell would be cmd.exe, which knows
// none of the POSIX tools' quoting), with its standard streams redirected to files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace dorvane::testing {

struct ProgramStreams {
  std::filesystem::path input;   // empty: no input
  std::filesystem::path output;  // empty: discarded
  std::filesystem::path error;   // empty: discarded
};

/// Variables set for a program on top of the caller's environment (replacing the caller's
/// value of a name set here).
using Environment = std::vector<std::pair<std::string, std::string>>;

/// Runs program (a path, or on POSIX a name searched in PATH) with the UTF-8 arguments and
/// answers its exit status, or -1 when it cannot be started or does not exit normally.
int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
               const ProgramStreams& streams = {}, const Environment& environment = {});

/// Starts the program as RunProgram does and kills it (SIGKILL, TerminateProcess) as soon as
/// ready, asked about every millisecond while it runs, answers true. True when it was killed
/// so; false when it ended first or ready did not answer true within a minute.
bool KillWhen(const std::filesystem::path& program, const std::vector<std::string>& args,
              const std::function<bool()>& ready);

/// KillWhen a file it writes in directory (an absolute path) has reached min_bytes: on POSIX
/// any file there it holds open for writing, named or not; on Windows a hidden ".dorvane-"
/// file there.
bool KillWhileWriting(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& directory, uint64_t min_bytes);

/// The command-line host of this build.
inline std::filesystem::path HostProgram() {
#ifdef _WIN32
  return DORVANE_BINARY_DIR "/dorvane.exe";
#else
  return DORVANE_BINARY_DIR "/dorvane";
#endif
}

/// The file of the program that is running.
std::filesystem::path CurrentProgram();

}  // namespace dorvane::testing
