/*
 * Declares the options shared by batch commands on a subcommand and turns the parsed values into
 * what a run needs: a RunRequest, a job count and a progress mode. Parsing only fills the shared
 * BatchOptions; the values are checked later, in make_run_request, so that must run after parsing
 * and before the first solve.
 */
#include "host/batch_options.hpp"

#include "host/batch_plan.hpp"
#include "host/batch_runner.hpp"
#include "host/instance_io.hpp"
#include "host/plugin_location.hpp"

#include <cmath>
#include <thread>

namespace vek::host {

void add_batch_options(CLI::App& cmd, const std::shared_ptr<BatchOptions>& options) {
    // Set before the option is added, because capture_default_str copies the current value into
    // the help text.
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
    cmd.add_option("--jobs,-j", options->jobs, "Solves run at once (0: one per core)")
        ->capture_default_str();
    cmd.add_flag("--quiet,-q", options->quiet, "No progress display on standard error");
}

RunRequest make_run_request(const BatchOptions& options) {
    RunRequest request;
    request.plugin_path = locate_plugin(options.plugin);
    request.fuel = parse_fuel_budget(options.fuel);
    // Written as !(x >= 0) so that NaN, for which the comparison is false, is refused along with
    // negative numbers; isfinite then refuses infinity.
    if (!(options.timeout >= 0) || !std::isfinite(options.timeout)) {
        throw InputError("--timeout must be a number of seconds, 0 or more (0: no limit)");
    }
    request.timeout_seconds = options.timeout;
    if (options.have_hyperparameters) {
        request.hyperparameters = options.hyperparameters;
    }
    if (const auto problem = probe_plugin(request.plugin_path)) {
        throw InputError(*problem + " (give the plug-in's path with --plugin)");
    }
    return request;
}

unsigned job_count(const BatchOptions& options) {
    // hardware_concurrency may return 0 when the count is unknown, so the result is raised to at
    // least 1.
    return options.jobs > 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
}

ProgressMode progress_mode(const BatchOptions& options) {
    return progress_mode_for(stderr, options.quiet);
}

} // namespace vek::host
