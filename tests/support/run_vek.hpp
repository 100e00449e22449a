// Running the built vek tool from a test through the shell, as a user types it, with
// standard output and standard error together. (tests/host_batch/vek_process.hpp runs it
// without a shell and keeps the two apart, for the batch tests that signal it.)
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace vek::test {

struct ShellRun {
    int status;         // exit status, -1 when vek did not exit normally
    std::string output; // standard output and standard error together
};

// Takes the argument text (paths the test made itself, no user input) and optional shell
// text put before the command (environment assignments, or commands such as a ulimit
// ended by ';'); runs vek with them.
inline ShellRun vek(const std::string& arguments, const std::string& environment = "") {
    const std::string command =
        environment + " " + std::string(VEK_TOOL) + " " + arguments + " 2>&1";
    ShellRun run{-1, ""};
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) {
        return run;
    }
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) {
        run.output += buffer;
    }
    const int raw = pclose(p);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

} // namespace vek::test
