// Running one solve in a child process.
//
// The child loads the plug-in, writes the fuel budget, calls entry_point and streams
// every report, the returned error and the counters back over a pipe as they happen, so
// that a run which the plug-in ends itself (fuel exhausted, status 87), a crash or a hang
// loses nothing that was already reported, and never takes the caller down with it.
#pragma once

#include "challenges/satisfiability/challenge.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vek::host {

struct RunRequest {
    std::string plugin_path;
    std::optional<std::string> hyperparameters;
    std::optional<std::int64_t> fuel; // absent: keep the plug-in's load value
    double timeout_seconds = 0;       // 0: no limit
};

enum class Outcome {
    completed,      // entry_point returned (with or without an error value)
    fuel_exhausted, // the plug-in ended the process with status 87
    crashed,        // a signal, an abort or an unexpected exit status
    timed_out,      // killed after timeout_seconds
    failed_to_start // the plug-in could not be loaded or the instance not built
};

struct RunCounters {
    std::int64_t fuel_budget = 0; // as written before the call (or the load value)
    std::int64_t fuel_remaining = 0;
    std::uint64_t runtime_signature = 0;
    std::int64_t curr_memory_usage = 0;
    std::int64_t total_memory_usage = 0;
    std::int64_t max_memory_usage = 0;
};

struct RunResult {
    Outcome outcome = Outcome::failed_to_start;
    std::vector<std::vector<std::uint8_t>> reports;
    std::optional<std::string> error;                  // the plug-in's error message
    std::optional<RunCounters> counters;               // present when entry_point returned
    std::optional<std::uint64_t> exhaustion_signature; // printed at fuel exhaustion
    std::optional<std::int64_t> fuel_budget;           // the budget the child started with
    int exit_status = 0;                               // for crashed: the exit status, if any
    int signal = 0;                                    // for crashed: the signal, if any
    std::string message; // for failed_to_start and crashes: what happened
    double wall_seconds = 0;
};

// Takes the request and a function that yields the instance inside the child (it may
// build it there, or return one built before the fork). Runs the solve in a child
// process and returns what it reported and how it ended.
RunResult run_isolated(const RunRequest& request,
                       const std::function<const satisfiability::Challenge&()>& instance);

const char* outcome_name(Outcome outcome);

} // namespace vek::host
