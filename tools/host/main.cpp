// dorvane: a command-line host for the add-in library.
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "component_client.h"

using namespace dorvane::host;

namespace {

void Describe(Library& library, Component& component) {
  std::cout << "Classes: " << Utf8(library.ClassNames()) << "\n";
  std::cout << "Extension: " << Utf8(component.ExtensionName()) << "\n";
  for (int32_t i = 0; i < component.CountMethods(); ++i) {
    std::cout << "  method " << i << ": " << Utf8(component.MethodName(i, 0)) << " / "
              << Utf8(component.MethodName(i, 1)) << " (" << component.CountParameters(i)
              << " parameters)\n";
  }
  for (int32_t i = 0; i < component.CountProperties(); ++i) {
    std::cout << "  property " << i << ": " << Utf8(component.PropertyName(i, 0)) << " / "
              << Utf8(component.PropertyName(i, 1)) << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    Library library(DefaultLibraryPath());
    HostMemory memory;
    Component component(library, memory);
    if (args.empty() || args[0] == "describe") {
      Describe(library, component);
      return 0;
    }
    std::vector<std::u16string> call_args;
    for (size_t i = 1; i < args.size(); ++i) call_args.push_back(Utf16(args[i]));
    CallOutcome outcome = component.Call(Utf16(args[0]), call_args);
    if (!outcome.ok) {
      std::cerr << Utf8(outcome.error) << "\n";
      return 1;
    }
    if (outcome.text) std::cout << Utf8(*outcome.text) << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "dorvane: " << e.what() << "\n";
    return 2;
  }
}
