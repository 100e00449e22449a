// Running a program of the scheduler (sbatch, squeue, sacct) without a shell, so that no
// argument is read as shell text, and keeping what it printed.
#pragma once

#include <string>
#include <vector>

namespace vek::host {

struct ProgramRun {
    bool started = false; // false: the program was not found or could not be started
    int status = -1;      // its exit status; -1 when it did not exit normally
    std::string out;      // its standard output
    std::string err;      // its standard error
};

// Takes the program (looked up in PATH) and its arguments; runs it to the end.
ProgramRun run_program(const std::vector<std::string>& argv);

} // namespace vek::host
