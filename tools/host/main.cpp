// dorvane: a command-line host for the add-in library. It reaches the library only through
// its exports and the tables of a component handle, like any other host.
#include <clocale>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "command_line.h"
#include "component_client.h"
#include "console_progress.h"
#include "session.h"
#include "terminal.h"

using namespace dorvane::host;

namespace {

constexpr int kUsageStatus = 2;

/// Runs commands one per line. A script stops at its first failing command; a person at a
/// terminal is told and goes on.
int RunLines(Session& session, std::istream& input, const std::string& source, bool interactive) {
  int status = 0;
  std::string line;
  for (int number = 1;; ++number) {
    if (interactive) std::cout << "dorvane> " << std::flush;
    if (!std::getline(input, line)) break;
    if (IsSkippedLine(line)) continue;
    int line_status;
    try {
      const std::vector<std::string> words = SplitCommandLine(line);
      if (interactive && (words[0] == "quit" || words[0] == "exit")) break;
      line_status = session.Execute(words);
    } catch (const UsageError& e) {
      std::cerr << "dorvane: " << (interactive ? "" : source + ":" + std::to_string(number) + ": ")
                << e.what() << "\n";
      line_status = kUsageStatus;
    }
    std::cout << std::flush;
    if (line_status != 0) {
      status = line_status;
      if (!interactive) return status;
    }
  }
  if (interactive) std::cout << "\n";
  return interactive ? 0 : status;
}

int Run(const Options& options, Session& session) {
  switch (options.mode) {
    case Options::Mode::kCommand:
      return session.Execute(options.command);
    case Options::Mode::kStdin:
      return RunLines(session, std::cin, "<stdin>", StdinIsTerminal());
    case Options::Mode::kScript: {
      // The script's name is UTF-8 text, which a path takes as such on every system.
      std::ifstream script(
          std::filesystem::path(std::u8string(options.script.begin(), options.script.end())));
      if (!script) throw UsageError("cannot read the script " + options.script);
      return RunLines(session, script, options.script, false);
    }
    case Options::Mode::kHelp:
    case Options::Mode::kVersion:
      break;
  }
  return 0;
}

/// The first class the library offers: the one the host makes its object of.
std::u16string FirstClassName(const Library& library) {
  const std::u16string names = library.ClassNames();
  return names.substr(0, names.find(u'|'));
}

/// A block the library freed that the host never handed out is a fault of the library.
int ReportMemory(const HostMemory& memory, int status) {
  if (memory.ForeignFrees() == 0) return status;
  std::cerr << "dorvane: the library freed " << memory.ForeignFrees()
            << " block(s) that the host never allocated\n";
  return status == 0 ? 1 : status;
}

}  // namespace

int main(int argc, char** argv) {
  // Like any application, the host runs in the user's locale, which the library reads at
  // load for its code page and its date and time formats.
  std::setlocale(LC_ALL, "");
  UseConsoleText();
  Options options;
  try {
    options = ParseOptions(ProgramArguments(argc, argv));
  } catch (const UsageError& e) {
    std::cerr << "dorvane: " << e.what() << "\n";
    return kUsageStatus;
  }
  if (options.mode == Options::Mode::kHelp) {
    std::cout << HelpText();
    return 0;
  }
  if (options.mode == Options::Mode::kVersion) {
    std::cout << VersionText();
    return 0;
  }

  std::unique_ptr<Library> library;
  HostMemory memory;
  std::unique_ptr<Component> component;
  try {
    library =
        std::make_unique<Library>(options.library.empty() ? DefaultLibraryPath() : options.library);
    component = std::make_unique<Component>(*library, memory, FirstClassName(*library));
  } catch (const std::exception& e) {
    std::cerr << "dorvane: " << e.what() << "\n";
    return kUsageStatus;
  }

  int status;
  try {
    Session session(*library, *component, std::cout, std::cerr);
    ConsoleProgress progress(*library, StderrIsTerminal() && !options.quiet);
    session.set_progress(&progress);
    status = Run(options, session);
  } catch (const UsageError& e) {
    std::cerr << "dorvane: " << e.what() << "\n";
    status = kUsageStatus;
  } catch (const std::exception& e) {
    std::cerr << "dorvane: " << e.what() << "\n";
    status = 1;
  }
  component.reset();  // destroyed before the library goes, and before the memory is counted
  std::cout << std::flush;
  return ReportMemory(memory, status);
}
