/*
 * Turns what the user typed into something the host can act on: program arguments become an
 * Options value, and one line of text becomes the words of a command. ParseOptions reads options
 * up to the first word that is not one and leaves the rest as the command, untouched.
 * SplitCommandLine and IsSkippedLine work on single lines and keep no state between calls.
 * Malformed input is raised as UsageError, so a caller gets either a complete result or an
 * exception.
 */
#include "command_line.h"

#include "library_loader.h"

namespace dorvane::host {
namespace {

bool IsBlank(char c) {
  // A carriage return counts as blank, so a line ending in CR LF leaves no stray character in its
  // last word.
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/// The value of an option given as "--name VALUE" or "--name=VALUE".
std::string OptionValue(const std::vector<std::string>& args, size_t& i, std::string_view name) {
  const std::string& arg = args[i];
  // "--library=" passes this test with nothing after the sign and gives an empty value, not an
  // error.
  if (arg.size() > name.size() && arg[name.size()] == '=') return arg.substr(name.size() + 1);
  if (i + 1 >= args.size()) throw UsageError(std::string(name) + " needs a value");
  // Moves the caller's index onto the value, so its loop does not read the value as an option. The
  // value is taken even if it starts with "--".
  return args[++i];
}

bool IsOption(const std::string& arg, std::string_view name) {
  // The character after the name must be "=", so "--scripts" is not taken for "--script".
  return arg == name ||
         (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=');
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& args) {
  Options options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.mode = Options::Mode::kHelp;
      // Returns at once: later arguments are not checked.
      return options;
    }
    if (arg == "--version") {
      options.mode = Options::Mode::kVersion;
      return options;
    }
    if (arg == "--quiet" || arg == "-q") {
      options.quiet = true;
    } else if (IsOption(arg, "--library")) {
      options.library = OptionValue(args, i, "--library");
    } else if (IsOption(arg, "--script")) {
      options.mode = Options::Mode::kScript;
      options.script = OptionValue(args, i, "--script");
      // OptionValue has already moved i onto the file name in the two-word form, so i + 1 is the
      // first extra word in both forms.
      if (i + 1 < args.size()) throw UsageError("nothing may follow --script FILE");
      return options;
    } else if (arg == "-") {
      options.mode = Options::Mode::kStdin;
      if (i + 1 < args.size()) throw UsageError("nothing may follow -");
      return options;
    } else if (arg == "--") {
      options.command.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    } else if (arg.starts_with("--")) {
      throw UsageError("unknown option " + arg + " (see --help)");
    } else {
      // Options after this word belong to the command: in "get --quiet", "--quiet" is an argument.
      options.command.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
  }
  if (options.command.empty()) throw UsageError("no command given (see --help)");
  options.mode = Options::Mode::kCommand;
  return options;
}

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (IsBlank(c)) {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
      continue;
    }
    // Set before the quotes are read, so '' yields an empty word, and adjacent pieces join: a"b
    // c"'d' is the one word ab cd.
    in_word = true;
    if (c == '\'') {
      const size_t end = line.find('\'', i + 1);
      if (end == std::string_view::npos) throw UsageError("unterminated ' quote");
      word.append(line.substr(i + 1, end - i - 1));
      // Stays on the closing quote; the loop's own step passes it.
      i = end;
    } else if (c == '"') {
      for (++i;; ++i) {
        if (i >= line.size()) throw UsageError("unterminated \" quote");
        if (line[i] == '"') break;
        // Before any other character the backslash is kept: "c:\temp" in double quotes stays as
        // typed.
        if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
          ++i;
        }
        word += line[i];
      }
    } else if (c == '\\' && i + 1 < line.size()) {
      // A backslash that ends the line has nothing to escape and is kept by the branch below.
      word += line[++i];
    } else {
      word += c;
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

bool IsSkippedLine(std::string_view line) {
  for (char c : line) {
    if (IsBlank(c)) continue;
    return c == '#';
  }
  return true;
}

std::string HelpText() {
  return R"(dorvane: call the Dorvane add-in library from a shell.

Usage:
  dorvane [--library PATH] describe           list the class, its methods and properties
  dorvane [--library PATH] NAME [ARG...]      call a method by its English or local name
  dorvane [--library PATH] get NAME           read a property
  dorvane [--library PATH] set NAME VALUE     write a property
  dorvane [--library PATH] -                  read commands from standard input
  dorvane [--library PATH] --script FILE      read commands from FILE
  dorvane --help                              show this text
  dorvane --version                           show the version

Arguments go to the method as text. Arguments left out at the end take the method's
registered defaults; "describe" shows them. A method's result text is printed on a line
of its own; a method that sets no result prints nothing.

Commands read from standard input or a file are one per line, in the same form as above
without "dorvane" (for example "set PropertyInt 15", then "get PropertyInt"). All of them
act on one object, so state carries from one command to the next. Blank lines and lines
starting with # are skipped. Quote arguments as in a shell: "two words", 'c:\temp\'.
On a terminal, "quit" or end of input leaves.

--library PATH loads another build of the library; the default is the )" +
         std::string(kLibraryFileName) + R"(
beside this program.

A call that runs longer than a second shows how far it is on one line of standard error
when that is a terminal; --quiet (-q), before the command, turns the line off. Ctrl-C stops
the call at its next item or block ("Cancelled", exit status 1), keeping only whole items;
a second Ctrl-C ends the program at once.

Exit status: 0 success; 1 a call failed (the library's error text is on standard error);
2 an unknown method or property, too many arguments, a malformed command, or a library
that cannot be loaded. A script stops at its first failing command, with its status.
)";
}

std::string VersionText() {
  // Joined by the preprocessor's neighbouring literals, so DORVANE_VERSION must be a string
  // literal.
  return "dorvane " DORVANE_VERSION "\n";
}

}  // namespace dorvane::host
