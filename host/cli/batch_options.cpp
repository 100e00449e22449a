#include "host/cli/batch_options.hpp"

#include "host/batch/plan.hpp"
#include "host/batch/runner.hpp"
#include "host/cli/option_values.hpp"
#include "host/cli/solver_options.hpp"
#include "host/core/hyperparameters_check.hpp"
#include "host/core/plugin.hpp"
#include "host/core/plugin_location.hpp"
#include "host/errors/errors.hpp"

#include "host/core/memory_limit.hpp"

#include <sched.h>
#include <sys/resource.h>

#include <cstdio>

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
    cmd.add_option("--memory-limit", options->memory_limit,
                   "Memory limit of each solve, as 512M or 4G (binary units) or none; an "
                   "instance that reaches it is recorded crashed (default: the machine's "
                   "memory divided by --jobs)");
    cmd.add_option("--logs", options->logs,
                   "Directory (created when missing) for each instance's standard error, one "
                   "file per instance that wrote any; the record's error holds its first line");
    cmd.add_flag("--quiet,-q", options->quiet,
                 "Nothing on standard error but vek's own errors (no progress, no notes)");
    add_solver_options(cmd, options);
}

RunRequest make_run_request(const BatchOptions& options,
                            const std::optional<SolverIdentity>& solver) {
    RunRequest request;
    if (solver) {
        request.timeout_seconds = parse_timeout(options.timeout);
        request.capture_error_output = true;
        request.memory_limit = memory_limit_bytes(options.memory_limit, job_count(options));
        request.memory_limit_default = options.memory_limit.empty();
        use_solver(request, options, *solver);
        return request;
    }
    request.plugin_path = locate_plugin(options.plugin);
    request.fuel = parse_fuel_budget(options.fuel);
    request.timeout_seconds = parse_timeout(options.timeout);
    request.capture_error_output = true; // many children must not share one terminal
    request.memory_limit = memory_limit_bytes(options.memory_limit, job_count(options));
    request.memory_limit_default = options.memory_limit.empty();
    if (options.have_hyperparameters) {
        check_hyperparameters(options.hyperparameters);
        request.hyperparameters = options.hyperparameters;
    }
    require_loaded(probe_plugin(request.plugin_path), "give the plug-in's path with --plugin");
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
    const unsigned asked = options.jobs > 0 ? options.jobs : default_job_count();
    // What the parent keeps open besides the solves: standard streams, the results file,
    // a log being written, the pipes of a solve being started.
    constexpr rlim_t reserve = 32;
    const rlim_t needed = reserve + rlim_t{asked} * descriptors_per_job;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= needed) {
        return asked;
    }
    if (limit.rlim_max > limit.rlim_cur) {
        const rlim_t soft =
            limit.rlim_max == RLIM_INFINITY ? needed : std::min(limit.rlim_max, needed);
        const rlimit raised{soft, limit.rlim_max};
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    if (limit.rlim_cur >= needed) {
        return asked;
    }
    const auto allowed = static_cast<unsigned>(std::max<rlim_t>(
        1, (limit.rlim_cur > reserve ? limit.rlim_cur - reserve : 0) / descriptors_per_job));
    static bool said = false; // once per process, however often it is asked
    if (!said) {
        said = true;
        std::fprintf(stderr,
                     "vek: --jobs %u lowered to %u: each solve holds %u file descriptors and "
                     "the limit is %llu (raise it with ulimit -n)\n",
                     asked, allowed, descriptors_per_job,
                     static_cast<unsigned long long>(limit.rlim_cur));
    }
    return allowed;
}

std::uint64_t memory_limit_bytes(const std::string& text, unsigned jobs) {
    if (!text.empty()) {
        return parse_memory_size(text, "--memory-limit");
    }
#if defined(__SANITIZE_ADDRESS__)
    return 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return 0;
#endif
#endif
    return machine_memory_bytes() / std::max(1u, jobs);
}

ProgressMode progress_mode(const BatchOptions& options) {
    return progress_mode_for(stderr, options.quiet);
}

} // namespace vek::host
