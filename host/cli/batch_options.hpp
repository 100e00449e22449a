// The command-line settings that `vek batch` and `vek sweep` share: plug-in,
// hyperparameters, fuel, timeout, parallelism, progress and the children's logs.
#pragma once

#include "host/batch/progress.hpp"
#include "host/core/supervisor.hpp"
#include "host/external/solver_identity.hpp"

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <string>

namespace vek::host {

struct BatchOptions {
    std::string plugin;
    std::string hyperparameters;
    bool have_hyperparameters = false;
    std::string fuel = "max";
    std::string timeout = "0";
    unsigned jobs = 0;        // 0: default_job_count()
    std::string memory_limit; // empty: the machine's memory divided by the jobs
    std::string logs;         // empty: no log files
    bool quiet = false;
    bool pin = false; // each solve on one CPU of the affinity mask
    // An external solver instead of the plug-in (see solver_options.hpp).
    std::string solver; // NAME=COMMAND; empty: the plug-in
    bool solver_shell = false;
    std::string solver_version_arg;
};

// Adds the shared options to a subcommand; they fill `options` when it is parsed.
void add_batch_options(CLI::App& cmd, const std::shared_ptr<BatchOptions>& options);

// The solve settings for every child. Throws InputError for a bad --fuel, --timeout,
// --memory-limit or --hyperparameters, or a plug-in that does not load (checked once, in
// a throw-away child).
// With `solver` (chosen_solver), the request runs it instead, and the plug-in is not
// looked at.
RunRequest make_run_request(const BatchOptions& options,
                            const std::optional<SolverIdentity>& solver = std::nullopt);

// The CPUs this process may run on (its affinity mask), at least 1.
unsigned default_job_count();

// --jobs, or default_job_count() when it is 0; at most what the descriptor limit allows
// (raised to its hard limit when needed), each running solve holding
// descriptors_per_job of them in the parent. Says so on standard error when it lowers
// the count, and (once per process, unless --quiet) when the count exceeds the CPUs of the
// affinity mask: the solves then share CPUs, which every record shows in its jobs and
// cpus.
unsigned job_count(const BatchOptions& options);

inline constexpr unsigned descriptors_per_job = 4;

// The memory limit of each child: --memory-limit, or the machine's memory divided by
// `jobs` (none when the machine does not say, and in a build with the address sanitizer, which
// reserves far more address space than it uses).
std::uint64_t memory_limit_bytes(const std::string& text, unsigned jobs);

ProgressMode progress_mode(const BatchOptions& options);

} // namespace vek::host
