// Running a shell command from a test, with standard output and standard error together.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace vek::test {

struct ShellRun {
    int status;         // exit status, -1 when the command did not exit normally
    std::string output; // standard output and standard error together
};

// Takes a shell command (paths the test made itself, no user input); runs it with its
// standard error joined to standard output.
inline ShellRun run_shell(const std::string& command) {
    ShellRun run{-1, ""};
    FILE* p = popen((command + " 2>&1").c_str(), "r");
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

// Takes a file path; returns its SHA-256 in hex as the system's sha256sum computes it,
// apart from vek's own hashing.
inline std::string sha256sum(const std::string& path) {
    const ShellRun run = run_shell("sha256sum '" + path + "'");
    return run.status == 0 ? run.output.substr(0, run.output.find(' ')) : "";
}

} // namespace vek::test
