// `vek status DIR`: how far the tasks of a `vek submit` batch have come, from their shard
// files and the scheduler.
#include "host/cli/commands.hpp"
#include "host/cluster/cluster_job.hpp"
#include "host/cluster/cluster_status.hpp"
#include "host/cluster/job_submission.hpp"
#include "host/errors/errors.hpp"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace vek::host {

namespace {

// Shows how far a submitted batch has come. run_status loads the job from its folder, asks the
// scheduler for the task states, then counts each task's records and combines both into a phase,
// printing one row per task and adding to the totals. The exit status follows from the record
// counts alone, not from the phases.
int run_status(const std::string& folder) {
    // From /data, runs/../job becomes /data/job, so the resubmit command printed at the end works
    // from any directory. Symbolic links are not resolved.
    const std::string dir = std::filesystem::absolute(folder).lexically_normal().string();
    std::optional<ClusterJob> found = read_job(dir);
    if (!found) {
        throw InputError(dir + " holds no job.json: give the --dir of a vek submit");
    }
    ClusterJob& job = *found;
    // Set before the calls below, which get the job and must work on the folder as it was found
    // now.
    job.dir = dir;
    const SchedulerStates states = scheduler_states(job);
    // Not fatal: the record counts do not need the scheduler.
    if (!states.answered) {
        std::fprintf(stderr, "vek: %s; tasks that have not ended show as failed\n",
                     states.problem.c_str());
    }
    std::size_t expected = 0, recorded = 0, solved = 0;
    // Indexed by TaskPhase cast to int; a phase added there needs a larger array here, or the
    // increment below writes past its end.
    std::size_t per_phase[5] = {};
    std::printf("%8s  %21s  %s\n", "task", "records", "state");
    for (std::uint64_t t = 1; t <= job.tasks; ++t) {
        const TaskRecords records = task_records(job, t);
        const auto state = states.by_task.find(t);
        // A task the scheduler did not list has no state, and its row then ends after the phase
        // name.
        const std::optional<std::string> slurm =
            state == states.by_task.end() ? std::nullopt : std::optional(state->second);
        const TaskPhase phase = task_phase(records, slurm, was_submitted(job, t));
        ++per_phase[static_cast<int>(phase)];
        expected += records.expected;
        recorded += records.recorded;
        solved += records.solved;
        std::printf("%8llu  %10zu/%-10zu  %s%s%s%s\n", static_cast<unsigned long long>(t),
                    records.recorded, records.expected, phase_name(phase), slurm ? " (Slurm: " : "",
                    slurm ? slurm->c_str() : "", slurm ? ")" : "");
    }
    std::printf("%zu/%zu instances recorded, %zu solved; tasks: %zu complete, %zu running, "
                "%zu pending, %zu failed",
                recorded, expected, solved, per_phase[static_cast<int>(TaskPhase::complete)],
                per_phase[static_cast<int>(TaskPhase::running)],
                per_phase[static_cast<int>(TaskPhase::pending)],
                per_phase[static_cast<int>(TaskPhase::failed)]);
    if (per_phase[static_cast<int>(TaskPhase::unsubmitted)] > 0) {
        std::printf(", %zu not submitted", per_phase[static_cast<int>(TaskPhase::unsubmitted)]);
    }
    std::printf("\n");
    if (per_phase[static_cast<int>(TaskPhase::failed)] +
            per_phase[static_cast<int>(TaskPhase::unsubmitted)] >
        0) {
        std::printf("resubmit the failed tasks with: vek submit --resume %s\n",
                    shell_quote(dir).c_str());
    }
    // Solved counts play no part: 100 of 100 recorded with 60 solved gives 0, 99 of 100 recorded
    // gives 1.
    return recorded == expected ? 0 : 1;
}

} // namespace

void add_status_command(CLI::App& app) {
    auto dir = std::make_shared<std::string>();
    auto* cmd = app.add_subcommand(
        "status", "Per task of a vek submit batch: records written against records expected, "
                  "and the Slurm state; then one line of totals. Exit 0 when every record is "
                  "written, 1 while not");
    cmd->add_option("dir", *dir, "The --dir of the vek submit")->required();
    cmd->callback([dir] { throw Exit{run_status(*dir)}; });
}

} // namespace vek::host
