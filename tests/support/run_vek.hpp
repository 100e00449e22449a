// Running the built vek tool from a test through the shell, as a user types it, with
// standard output and standard error together. (tests/support/vek_process.hpp runs it
// without a shell and keeps the two apart, for the batch tests that signal it.)
#pragma once

#include "tests/support/run_shell.hpp"

#include <string>

namespace vek::test {

// Takes the argument text (paths the test made itself, no user input) and optional shell
// text put before the command (environment assignments, or commands such as a ulimit
// ended by ';'); runs the built vek with them.
inline ShellRun vek(const std::string& arguments, const std::string& environment = "") {
    return run_shell(environment + " " + std::string(VEK_TOOL) + " " + arguments);
}

} // namespace vek::test
