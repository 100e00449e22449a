// Verifying what a run reported and telling the user.
#pragma once

#include "challenges/satisfiability/challenge.hpp"
#include "host/core/outcome.hpp"
#include "host/core/supervisor.hpp"

#include <cstdio>
#include <string>

namespace vek::host {

struct SolveSummary {
    bool solved = false;      // the last report satisfies every clause, and the plug-in
                              // returned no error
    bool all_verified = true; // every report has num_variables entries of 0 or 1, and
                              // every report after the first satisfies every clause
    Outcome outcome = Outcome::not_solved;
    std::string verdict; // one line for people
    int exit_status = 0; // the vek exit status for this run
};

// Takes the run and what verifying its reports found; returns its outcome, verdict and
// exit status.
SolveSummary summarize_verified(const RunResult& result, bool solved, bool all_verified);

// Takes the instance and the run; checks every report against the instance's clauses.
SolveSummary summarize_run(const satisfiability::Challenge& challenge, const RunResult& result);

// The whole command's cost up to its summary: reading, the child, verification. The
// run's own wall time covers the child alone.
struct CommandTime {
    double wall_seconds = 0;
    double cpu_seconds = 0; // user and system, of the command and its waited-for children
};

// Prints the human summary of one solve.
void print_summary(std::FILE* out, const std::string& instance_name, const std::string& plugin,
                   const satisfiability::Challenge& challenge, const RunResult& result,
                   const SolveSummary& summary, const CommandTime& command);

// Prints the competition form: c lines, then s SATISFIABLE with v lines, or s UNKNOWN.
void print_competition(std::FILE* out, const satisfiability::Challenge& challenge,
                       const RunResult& result, const SolveSummary& summary,
                       const CommandTime& command);

} // namespace vek::host
