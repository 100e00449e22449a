// `vek replay`: run recorded solves again and check them against their records.
#include "host/cli/batch_options.hpp"
#include "host/cli/commands.hpp"
#include "host/cli/option_values.hpp"
#include "host/errors/errors.hpp"
#include "host/replay/replay.hpp"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>

namespace vek::host {

namespace {

// Runs recorded solves again and reports whether they come out as recorded. Most options are
// written straight into the ReplayRequest; the sample size, job count and quiet flag stay beside
// it, because run_replay_command has to check or translate them first. It then passes the request
// to replay, and the status from print_replay leaves the callback as an Exit.
struct ReplayCommand {
    ReplayRequest request;
    std::size_t sample = 0;
    // Tells --sample 0 from no --sample at all, since sample is 0 in both cases.
    bool sample_given = false;
    unsigned jobs = 0; // 0: default_job_count()
    bool quiet = false;
};

int run_replay_command(ReplayCommand& c) {
    if (c.sample_given) {
        if (c.sample == 0) {
            throw InputError("--sample 0 draws no record: give how many records to run "
                             "again, 1 or more (or leave --sample out to run them all)");
        }
        // Set only when --sample was given; otherwise the request keeps its default.
        c.request.sample = c.sample;
    }
    // --jobs 4 gives 4; without the option jobs stays 0 and default_job_count() decides.
    c.request.jobs = c.jobs > 0 ? c.jobs : default_job_count();
    // A bar on a terminal; nothing in a log, where the summary says all.
    const ProgressMode mode = progress_mode_for(stderr, c.quiet);
    // Any mode other than the bar becomes quiet, so replay never sees a third one.
    c.request.progress = mode == ProgressMode::bar ? mode : ProgressMode::quiet;
    const ReplayResult result = replay(c.request);
    return print_replay(stdout, result, c.request);
}

} // namespace

void add_replay_command(CLI::App& app) {
    // The callback and the --sample hook hold copies of this pointer, so the fields bound below
    // outlive this function.
    auto c = std::make_shared<ReplayCommand>();
    auto* cmd = app.add_subcommand(
        "replay", "Run the recorded solves of results files again, each under the settings of "
                  "its record, and check that outcome, fuel, signature and reports are the "
                  "same: exit 0 when every one is reproduced, 1 otherwise");
    cmd->add_option("results", c->request.inputs,
                    "Results files, or folders searched for *.jsonl (a vek submit folder)")
        ->required();
    cmd->add_option("--sample", c->sample,
                    "Run K records drawn at random (seeded: see --sample-seed) instead of all")
        ->type_name("COUNT")
        ->transform(count_value("--sample", 0, std::numeric_limits<std::uint64_t>::max()))
        ->each([c](const std::string&) { c->sample_given = true; });
    cmd->add_option("--sample-seed", c->request.sample_seed,
                    "Seed of the --sample draw; the same seed draws the same records")
        ->capture_default_str()
        ->transform(count_value("--sample-seed", 0, std::numeric_limits<std::uint64_t>::max()));
    add_jobs_option(*cmd, c->jobs);
    cmd->add_option("--plugin", c->request.plugin,
                    "Run every record with this plug-in, even when its SHA-256 is not the one "
                    "the records name (every difference is then listed); default: the "
                    "plug-in each record names, which must be the same file");
    add_quiet_option(*cmd, c->quiet);
    cmd->callback([c] { throw Exit{run_replay_command(*c)}; });
}

} // namespace vek::host
