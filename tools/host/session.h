// One object of the library driven by the host's commands: describe, get, set and method
// calls. State carries from one command to the next.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "component_client.h"
#include "console_progress.h"

namespace dorvane::host {

class Session {
 public:
  /// Output goes to out; the library's error texts to err.
  Session(Library& library, Component& component, std::ostream& out, std::ostream& err);

  /// Runs one command given as words. Returns 0 on success and 1 when the library reported
  /// a failure (its text written to err). Raises UsageError for a command the host cannot
  /// carry out (exit status 2).
  int Execute(const std::vector<std::string>& words);

  /// Where method calls show their progress and take Ctrl-C (null: nowhere).
  void set_progress(ConsoleProgress* progress) { progress_ = progress; }

 private:
  int Describe();
  void DescribeMethod(int32_t index);
  int GetProperty(const std::vector<std::string>& words);
  int SetProperty(const std::vector<std::string>& words);
  int CallMethod(const std::vector<std::string>& words);
  int32_t PropertyIndex(const std::string& name);
  /// Writes the library's error text, or a plain note when it left none.
  int Failed(const std::string& what);
  int Failed(const std::string& what, const std::u16string& text);

  Library& library_;
  Component& component_;
  std::ostream& out_;
  std::ostream& err_;
  ConsoleProgress* progress_ = nullptr;
};

/// A value as the host shows it: numbers in decimal, text as it is, other types by code.
std::string ShowValue(const THostValue& value);

}  // namespace dorvane::host
