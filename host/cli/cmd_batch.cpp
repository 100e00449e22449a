// `vek batch`: solve many generated instances (and instance files), each in its own
// child, with every result verified and appended to a JSON Lines file as it finishes.
#include "host/batch/plan.hpp"
#include "host/batch/results_summary.hpp"
#include "host/batch/session.hpp"
#include "host/cli/batch_options.hpp"
#include "host/cli/commands.hpp"
#include "host/cli/instance_options.hpp"
#include "host/cli/option_values.hpp"
#include "host/cli/solver_options.hpp"
#include "host/cluster/indexed_job.hpp"
#include "host/errors/errors.hpp"
#include "host/readers/instance_io.hpp"

#include <cstdio>
#include <memory>

namespace vek::host {

namespace {

// Plans the instances of one shard, solves them through a session and turns the outcome into
// printed text and an exit status. The parsed options live in one shared struct, which the
// callback hands to the run once the command line has been read. Instances, shard and solver
// settings are settled first, in that order, so a bad value throws before the session starts. The
// summary is then computed from the records the session returns.
struct BatchCommand {
    std::shared_ptr<BatchOptions> shared = std::make_shared<BatchOptions>();
    std::shared_ptr<InstanceSelection> instances = std::make_shared<InstanceSelection>();
    std::string shard;
    std::uint64_t shards = 0; // with --shard auto
    std::string out;
};

// Takes --shard (auto: the Kubernetes completion index, with --shards), else the Slurm
// array variables, else the whole batch.
Shard chosen_shard(const std::string& text, std::uint64_t shards) {
    // With auto, the count comes from --shards alone: completion index 2 with --shards 8 runs
    // shard 3 of 8.
    if (text == "auto") {
        return shard_from_completion_index(shards);
    }
    // Reached for any --shard other than auto, an absent one included, so a count that would have
    // no effect is refused instead of being dropped silently.
    if (shards != 0) {
        throw InputError("--shards is for --shard auto; with --shard I/N the count is N");
    }
    if (!text.empty()) {
        return parse_shard(text);
    }
    // An explicit --shard has returned by now, so it wins over the Slurm variables when both are
    // present.
    return shard_from_slurm_environment().value_or(Shard{});
}

int run_batch_command(const BatchCommand& c) {
    const BatchInstances instances = selected_instances(*c.instances);
    const Shard shard = chosen_shard(c.shard, c.shards);
    const std::vector<BatchTask> tasks = plan_batch(instances, shard);
    const std::optional<SolverIdentity> solver = chosen_solver(*c.shared);
    const RunRequest request = make_run_request(*c.shared, solver);

    // A record that cannot be written ends the batch with exit_run_failed (RunFailure);
    // the records written so far stay, and a rerun carries on after them.
    const SessionResult session = run_session(tasks, request, job_count(*c.shared), c.out,
                                              progress_mode(*c.shared), c.shared->logs, solver);
    if (c.out.empty()) {
        std::printf("%zu instances", session.records.size());
    } else {
        std::printf("%s: %zu instances", c.out.c_str(), session.records.size());
    }
    // A count of 1 is the whole batch, so the shard is named only when the work is really split.
    if (shard.count > 1) {
        std::printf(" (shard %llu/%llu)", static_cast<unsigned long long>(shard.index),
                    static_cast<unsigned long long>(shard.count));
    }
    std::printf(", %zu run now, %zu already recorded\n", session.run_now, session.already_recorded);
    const ResultsSummary summary = summarize_results(session.records);
    print_results_summary(stdout, summarize_by_family(session.records), SummaryFormat::table);
    if (c.out.empty()) {
        std::printf("results not kept in a file: give --out FILE to keep one record per "
                    "instance (a rerun then carries on)\n");
    }
    // Only reports that fail verification change the status returned here; instances that merely
    // stay unsolved still give 0. The summary is printed before this check, so it appears in both
    // cases.
    if (summary.unverified > 0) {
        std::fprintf(stderr,
                     "vek: %zu instance(s) have reports that fail verification; the records "
                     "with \"verified\": false show which\n",
                     summary.unverified);
        return exit_not_solved;
    }
    return 0;
}

} // namespace

void add_batch_command(CLI::App& app) {
    // The options below are bound to fields of this object and filled during parsing, after this
    // function has returned. The callback's copy of the pointer keeps them alive until then.
    auto c = std::make_shared<BatchCommand>();
    auto* cmd = app.add_subcommand(
        "batch", "Solve many instances, each in its own process, and append one verified JSON "
                 "result line per instance to --out; a rerun skips what is recorded. Without "
                 "instances: indices 0.." +
                     std::to_string(default_batch_instances - 1) + " of the default family");
    add_instance_options(*cmd, c->instances);
    cmd->add_option("--shard", c->shard,
                    "Run shard I of N (I/N, from 1), or auto: shard JOB_COMPLETION_INDEX + 1 "
                    "of --shards (a Kubernetes Indexed Job); default from "
                    "SLURM_ARRAY_TASK_ID and SLURM_ARRAY_TASK_COUNT when set");
    // The lower bound 0 is also the field's default, so an explicit --shards 0 looks the same to
    // chosen_shard as leaving the option out.
    cmd->add_option("--shards", c->shards, "The shard count N of --shard auto")
        ->type_name("COUNT")
        ->transform(count_value("--shards", 0, UINT64_MAX));
    cmd->add_option("--out,-o", c->out,
                    "Results file (JSON Lines), created or extended (default: none, the "
                    "results are only summarized)");
    add_batch_options(*cmd, c->shared);
    // The status leaves the parser as an exception, since a callback has no return value to carry
    // it.
    cmd->callback([c] { throw Exit{run_batch_command(*c)}; });
}

} // namespace vek::host
