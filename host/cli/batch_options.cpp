/*
 * Declares the options of a batch command and turns the parsed values into a RunRequest, a job
 * count, a memory limit and a progress mode. The options are registered first and filled in by the
 * command line parser, so the other functions are to be called after parsing. make_run_request
 * calls job_count, since the default memory limit is a share of the machine's memory per job.
 * job_count in turn fits the number of jobs to the process's descriptor limit, which it may raise,
 * and warns when the jobs outnumber the CPUs.
 */
#include "host/cli/batch_options.hpp"

#include "host/batch/runner.hpp"
#include "host/cli/option_values.hpp"
#include "host/cli/solver_options.hpp"
#include "host/core/cpu_affinity.hpp"
#include "host/core/hyperparameters_check.hpp"
#include "host/core/plugin.hpp"
#include "host/core/plugin_location.hpp"
#include "host/errors/errors.hpp"
#include "host/options/duration.hpp"
#include "host/options/fuel_budget.hpp"
#include "host/options/memory_size.hpp"
#include "host/readers/machine_memory.hpp"

#include <sys/resource.h>

#include <cstdio>

#include <algorithm>
#include <thread>

namespace vek::host {

void add_batch_options(CLI::App& cmd, const std::shared_ptr<BatchOptions>& options) {
    // Set before the option is added, because capture_default_str takes the value shown in the
    // help from the variable at that moment.
    options->plugin = default_plugin_name;
    cmd.add_option("--plugin", options->plugin, plugin_option_help)->capture_default_str();
    add_hyperparameters_option(cmd, options->hyperparameters, options->have_hyperparameters);
    add_fuel_option(cmd, options->fuel);
    add_timeout_option(cmd, options->timeout);
    add_jobs_option(cmd, options->jobs);
    add_memory_limit_option(cmd, options->memory_limit);
    cmd.add_option("--logs", options->logs,
                   "Directory (created when missing) for each instance's standard error, one "
                   "file per instance that wrote any; the record's error holds its first line");
    cmd.add_flag("--pin", options->pin,
                 "Run each solve on one CPU of those this process may run on, a CPU of its "
                 "own while --jobs is at most their number; each record names its cpu");
    add_quiet_option(cmd, options->quiet);
    add_solver_options(cmd, options);
}

RunRequest make_run_request(const BatchOptions& options,
                            const std::optional<SolverIdentity>& solver) {
    RunRequest request;
    // A solver's request returns before a plug-in is located or probed, and options.fuel is not
    // parsed for it.
    if (solver) {
        request.timeout_seconds = parse_duration(options.timeout);
        request.capture_error_output = true;
        request.pin = options.pin;
        request.memory_limit = memory_limit_bytes(options.memory_limit, job_count(options));
        request.memory_limit_default = options.memory_limit.empty();
        use_solver(request, options, *solver);
        return request;
    }
    request.plugin_path = locate_plugin(options.plugin);
    request.fuel = parse_fuel_budget(options.fuel);
    request.timeout_seconds = parse_duration(options.timeout);
    request.capture_error_output = true; // many children must not share one terminal
    request.pin = options.pin;
    request.memory_limit = memory_limit_bytes(options.memory_limit, job_count(options));
    // Tells a limit worked out here from one the user typed; memory_limit alone does not show the
    // difference.
    request.memory_limit_default = options.memory_limit.empty();
    if (options.have_hyperparameters) {
        check_hyperparameters(options.hyperparameters);
        request.hyperparameters = options.hyperparameters;
    }
    // Comes last, so that mistakes in the option values are reported before a child process is
    // spent on loading the plug-in.
    require_loaded(probe_plugin(request.plugin_path), "give the plug-in's path with --plugin");
    return request;
}

unsigned default_job_count() {
    // The affinity mask, not the machine: taskset, cgroups' cpusets and cluster schedulers
    // give a job fewer CPUs than the machine has.
    if (const std::size_t cpus = affinity_cpus().size(); cpus > 0) {
        return static_cast<unsigned>(cpus);
    }
    // hardware_concurrency may return 0 when the number is unknown; the result is still at least
    // 1.
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// Says, once per process, that more solves run at once than there are CPUs to run them.
void warn_of_shared_cpus(unsigned jobs, bool quiet) {
    const std::size_t cpus = affinity_cpus().size();
    static bool said = false;
    // An empty affinity list means the CPUs are unknown, so nothing is claimed about them. With 4
    // CPUs, 4 jobs pass silently and 5 bring the warning.
    if (quiet || said || cpus == 0 || jobs <= cpus) {
        return;
    }
    said = true;
    std::fprintf(stderr,
                 "vek: warning: --jobs %u runs more solves at once than the %zu CPU(s) this "
                 "process may run on: they share CPUs, so their wall times are longer than "
                 "alone (each record keeps jobs and cpus); give --jobs %zu or fewer "
                 "for timings\n",
                 jobs, cpus, cpus);
}

// --jobs (or the default) within what the descriptor limit allows.
unsigned descriptor_bounded_jobs(const BatchOptions& options) {
    const unsigned asked = options.jobs > 0 ? options.jobs : default_job_count();
    // What the parent keeps open besides the solves: standard streams, the results file,
    // a log being written, the pipes of a solve being started.
    constexpr rlim_t reserve = 32;
    // Widened to rlim_t before the multiplication, so that a huge --jobs does not wrap around in
    // unsigned arithmetic. If descriptors_per_job were 4, 8 jobs would need 32 + 8 * 4 = 64.
    const rlim_t needed = reserve + rlim_t{asked} * descriptors_per_job;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= needed) {
        return asked;
    }
    if (limit.rlim_max > limit.rlim_cur) {
        // The soft limit may go up to the hard limit without privileges, but not past it. Only
        // what the jobs need is asked for, and the hard limit is passed back unchanged.
        const rlim_t soft =
            limit.rlim_max == RLIM_INFINITY ? needed : std::min(limit.rlim_max, needed);
        const rlimit raised{soft, limit.rlim_max};
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            // Updated only on success, so the checks below use the limit really in force.
            limit = raised;
        }
    }
    if (limit.rlim_cur >= needed) {
        return asked;
    }
    // rlim_t is unsigned, so a limit below the reserve has to be caught before the subtraction. At
    // 4 descriptors per job, a limit of 52 allows (52 - 32) / 4 = 5 jobs; a limit of 20 still
    // gives 1, as a batch needs at least one.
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

} // namespace

// May be called repeatedly: the notices appear once per process, and a limit raised by an earlier
// call is simply found high enough. The CPU warning goes by the lowered number, the one that will
// run.
unsigned job_count(const BatchOptions& options) {
    const unsigned jobs = descriptor_bounded_jobs(options);
    warn_of_shared_cpus(jobs, options.quiet);
    return jobs;
}

// A size the user typed applies to each solve as it stands and is not divided by the jobs.
std::uint64_t memory_limit_bytes(const std::string& text, unsigned jobs) {
    if (!text.empty()) {
        return parse_memory_size(text, "--memory-limit");
    }
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves a vast range of address space, so its builds get no default limit;
    // a typed one has already been returned above.
    return 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return 0;
#endif
#endif
    // A machine with 64 GiB and 8 jobs gives each solve 8 GiB. When the machine's memory is
    // unknown the result is 0.
    return machine_memory_bytes().value_or(0) / std::max(1u, jobs); // 0: none
}

ProgressMode progress_mode(const BatchOptions& options) {
    // Judged by standard error, where the progress display is written, so redirecting standard
    // output does not change the mode.
    return progress_mode_for(stderr, options.quiet);
}

} // namespace vek::host
