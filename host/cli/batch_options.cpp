#include "host/cli/batch_options.hpp"

#include "host/batch/plan.hpp"
#include "host/batch/runner.hpp"
#include "host/cli/option_values.hpp"
#include "host/core/hyperparameters_check.hpp"
#include "host/core/plugin.hpp"
#include "host/core/plugin_location.hpp"
#include "host/errors/errors.hpp"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace vek::host {

void add_batch_options(CLI::App& cmd, const std::shared_ptr<BatchOptions>& options) {
    options->plugin = default_plugin_name;
    cmd.add_option("--plugin", options->plugin, plugin_option_help)->capture_default_str();
    cmd.add_option("--hyperparameters", options->hyperparameters,
                   "Hyperparameters text (one JSON object) for every solve; absent by default")
        ->each([options](const std::string&) { options->have_hyperparameters = true; });
    cmd.add_option("--fuel", options->fuel,
                   "Fuel budget of each solve: a number, max (2^63 - 1) or default (the "
                   "plug-in's own 10000)")
        ->capture_default_str();
    cmd.add_option("--timeout", options->timeout,
                   "Wall-clock limit of each solve in seconds (0: none)")
        ->capture_default_str();
    cmd.add_option("--jobs,-j", options->jobs,
                   "Solves run at once (0: one per CPU this process may run on, here " +
                       std::to_string(default_job_count()) + ")")
        ->capture_default_str()
        ->check(non_negative_number());
    cmd.add_option("--logs", options->logs,
                   "Directory (created when missing) for each instance's standard error, one "
                   "file per instance that wrote any; the record's error holds its first line");
    cmd.add_flag("--quiet,-q", options->quiet,
                 "Nothing on standard error but vek's own errors (no progress, no notes)");
}

RunRequest make_run_request(const BatchOptions& options) {
    RunRequest request;
    request.plugin_path = locate_plugin(options.plugin);
    request.fuel = parse_fuel_budget(options.fuel);
    request.timeout_seconds = parse_timeout(options.timeout);
    request.capture_error_output = true; // many children must not share one terminal
    if (options.have_hyperparameters) {
        check_hyperparameters(options.hyperparameters);
        request.hyperparameters = options.hyperparameters;
    }
    if (const auto problem = probe_plugin(request.plugin_path).problem) {
        throw InputError(*problem + " (give the plug-in's path with --plugin)");
    }
    return request;
}

unsigned default_job_count() {
    // The affinity mask, not the machine: taskset, cgroups' cpusets and cluster schedulers
    // give a job fewer CPUs than the machine has.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

unsigned job_count(const BatchOptions& options) {
    return options.jobs > 0 ? options.jobs : default_job_count();
}

ProgressMode progress_mode(const BatchOptions& options) {
    return progress_mode_for(stderr, options.quiet);
}

} // namespace vek::host
