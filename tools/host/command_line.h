// What the command-line host was asked to do: its options, and the words of one command, split
// from a line with shell-like quoting.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::host {

/// A mistake in what the user typed: unknown names, missing or extra words, bad quoting.
/// The host answers it with exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Options {
  enum class Mode { kHelp, kVersion, kCommand, kStdin, kScript };
  Mode mode = Mode::kHelp;
  /// The library to load; empty for the one built beside the host.
  std::string library;
  /// No progress line on a terminal (--quiet).
  bool quiet = false;
  /// The script file, for --script.
  std::string script;
  /// The command and its arguments, for a command given on the command line.
  std::vector<std::string> command;
};

/// Reads the program's arguments (without the program name). Raises UsageError.
Options ParseOptions(const std::vector<std::string>& args);

/// Splits one command line into words as a POSIX shell does for plain words: blanks separate,
/// '...' keeps everything literally, "..." keeps blanks and takes \" and \\ as escapes, and a
/// backslash outside quotes takes the next character literally. Raises UsageError for an
/// unterminated quote.
std::vector<std::string> SplitCommandLine(std::string_view line);

/// True for a line a script skips: blank, or a comment whose first non-blank character is #.
bool IsSkippedLine(std::string_view line);

/// The text --help prints.
std::string HelpText();

/// The text --version prints: the program's name and version, and a line end.
std::string VersionText();

}  // namespace dorvane::host
