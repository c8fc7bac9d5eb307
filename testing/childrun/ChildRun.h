#pragma once

#include <string>

// A test program running some of its own tests again in a child process:
// in a folder of its own, under a time limit, or where a crash must not
// take the whole run along. The child is this program with a flag and a
// gtest filter. A child that ran no test, or skipped one, has tested
// nothing and fails, so a filter that matches nothing cannot pass.
namespace childrun {

// True in a child started with child_arguments.
bool in_child();

// The arguments (after the program) that make this program a child running
// the tests the filter selects.
std::wstring child_arguments(const std::string& gtest_filter);

// Runs a program with a whole command line, its standard handles inherited.
// Returns the exit code; -1 when it had to be killed after timeout_ms, -2
// when it did not start.
int run(const std::wstring& application, std::wstring command_line, unsigned timeout_ms);

// This program as a child running the tests the filter selects.
int run_tests(const std::string& gtest_filter, unsigned timeout_ms);

} // namespace childrun
