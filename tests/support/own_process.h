// Cases that need a process of their own: the library reads its settings once per load, so a
// case that sets one runs this test program again with the case's environment and a filter
// that picks the checks reading it. The table of cases stays in C++ beside the checks.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "run_program.h"

namespace dorvane::testing {

struct OwnProcessCase {
  std::string name;    // the test's name: letters, digits and "_"
  std::string filter;  // the GoogleTest filter that picks the case's checks
  Environment environment;
};

inline void PrintTo(const OwnProcessCase& c, std::ostream* out) {
  *out << c.name;
}

/// The name generator of every table of cases (defined beside the test that runs them, so a
/// program that names its cases links that test too).
std::string OwnProcessCaseName(const ::testing::TestParamInfo<OwnProcessCase>& info);

/// True in a run that RunInOwnProcess started: the checks that read a case's environment
/// skip elsewhere, and the cases do not start themselves again.
bool InOwnProcess();

/// Runs this program again with the case's environment and only the case's checks. Fails the
/// calling test unless the run passes with at least one check run and none skipped; its
/// output is shown when it fails.
void RunInOwnProcess(const OwnProcessCase& c);

/// Each case of a table in a process of its own: instantiate it with the table, as
/// INSTANTIATE_TEST_SUITE_P(Cases, OwnProcessTest, ::testing::Values(...), OwnProcessCaseName),
/// once in a test program.
class OwnProcessTest : public ::testing::TestWithParam<OwnProcessCase> {};

}  // namespace dorvane::testing
