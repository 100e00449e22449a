// Running the tasks of a batch: up to `jobs` children at once, all driven from one
// poll loop in a single-threaded parent, each finished child turned into its record.
#pragma once

#include "host/batch/plan.hpp"
#include "host/batch/results_record.hpp"
#include "host/core/supervisor.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vek::host {

struct BatchCallbacks {
    // Called in the parent with each finished child's result, just before its record is
    // made from it (for what the record does not keep, such as all of the child's
    // standard error). Optional.
    std::function<void(const BatchTask&, const RunResult&)> on_result;
    // Called in the parent, in finishing order, with each task and its record.
    std::function<void(const BatchTask&, const ResultRecord&)> on_record;
    // Called about every `tick_milliseconds` while children run (progress display).
    std::function<void()> on_tick;
    int tick_milliseconds = 100;
};

// What a throw-away child found when it loaded a plug-in.
struct PluginProbe {
    std::optional<std::string> problem;          // the loader's complaint; absent: it loads
    std::optional<std::int64_t> fuel_load_value; // absent: no fuel word exported
    // The problem is the machine's, not the plug-in's: no descriptor, pipe or process
    // was left to load it with (a run failure, not bad input).
    bool host_failure = false;
};

// Takes a plug-in path; loads it in a throw-away child, whose standard output and error
// go nowhere, so that a faulty library (or its load-time code) cannot harm or write into the
// caller, which never loads it itself. A batch checks this first: a wrong --plugin would
// otherwise record every instance as failed.
PluginProbe probe_plugin(const std::string& path);

// Takes a probe and what to tell the user when the plug-in itself did not load; returns
// when it loaded. Throws RunFailure when the machine ran short (rerunning will do),
// InputError with the advice when the plug-in is at fault.
void require_loaded(const PluginProbe& probe, const std::string& advice);

// Takes the tasks, the settings shared by every solve and the parallelism (at least 1).
// Runs every task in its own child and hands each record to on_record as soon as the
// child ends. An exception from a callback kills the children still running and passes
// on to the caller.
void run_batch(const std::vector<BatchTask>& tasks, const RunRequest& request, unsigned jobs,
               const BatchCallbacks& callbacks);

// The request of the task at a position of the batch (a comparison runs each instance
// under two plug-ins in one batch).
using RequestOf = std::function<const RunRequest&(std::size_t position)>;

// The same with one request per task; the callbacks' task is tasks[position].
void run_batch(const std::vector<BatchTask>& tasks, const RequestOf& request_of, unsigned jobs,
               const BatchCallbacks& callbacks);

} // namespace vek::host
