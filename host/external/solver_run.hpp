// One instance solved by an external solver: the child that runs it, and what its
// answer comes to once the parent has checked it against its own copy of the formula.
//
// The child is detached from vek as a plug-in's is (a process group of its own, killed
// whole when the solve ends or times out; SIGKILL when vek dies; none of vek's
// descriptors but its standard output and error pipes), gets the memory limit as its
// data limit (RLIMIT_DATA, kept across exec) and standard input from /dev/null, and then
// executes the solver. It is not confined the way a plug-in's child is: the solver is a
// program and must be executed, and may start programs of its own.
#pragma once

#include "challenges/satisfiability/challenge.hpp"
#include "host/core/outcome.hpp"
#include "host/core/supervisor.hpp"
#include "host/external/solver_command.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vek::host {

// Takes the command and the program file to execute (the resolved solver, or /bin/sh
// with --shell); returns the child's program for RunRequest::program. The instance file
// the solver reads ({file}) is the task's own file when it is a regular, uncompressed
// file; otherwise the instance written as DIMACS into a memory file, named by its path
// under /proc/PID/fd, which ends with the solver's processes.
decltype(RunRequest::program) solver_program(const SolverCommand& command,
                                             const std::string& program_file);

// What a solver's run comes to.
struct SolverVerdict {
    Outcome outcome = Outcome::failed;
    bool verified = true;             // false: the model it gave is wrong or incomplete
    std::optional<std::string> error; // what went wrong, for people
    // The model it gave (one byte per variable, 2 for one it left out), if any.
    std::vector<std::vector<std::uint8_t>> reports;
};

// Takes the formula (the parent's own copy) and the run; returns its verdict: a model
// is checked against every clause; an unsatisfiable claim is recorded as claimed.
SolverVerdict judge_solver_run(const satisfiability::Challenge& challenge, const RunResult& result);

} // namespace vek::host
