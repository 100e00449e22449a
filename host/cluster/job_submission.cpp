/*
 * Carries a batch from a job description to Slurm and, on resume, finds what has to run again. A
 * new job goes through prepare_job_folder and then submit_arrays; a resumed one must pass
 * check_resumable before tasks_to_resubmit looks at it. The job.json file is the shared state
 * between such runs: it is rewritten after each accepted array, so it tells a later resume which
 * tasks were handed over. Task phases come from the scheduler and the shard files together, and a
 * shard is repaired only once its task is neither running nor pending.
 */
#include "host/cluster/job_submission.hpp"

#include "host/cluster/cluster_status.hpp"
#include "host/cluster/program_run.hpp"
#include "host/cluster/shard_repair.hpp"
#include "host/core/output_file.hpp"
#include "host/core/tool_identity.hpp"
#include "host/errors/errors.hpp"
#include "host/external/solver_identity.hpp"
#include "host/readers/sha256.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

namespace vek::host {

namespace fs = std::filesystem;

namespace {

void make_folder(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    // The second test also covers a path that exists as something other than a folder, in which
    // case ec may be clear and the message gives its own reason.
    if (ec || !fs::is_directory(path)) {
        throw InputError("cannot make the folder " + path + ": " +
                         (ec ? ec.message() : std::string("a file is in the way")));
    }
}

} // namespace

void check_readable(const std::string& path, const char* what) {
    if (access(path.c_str(), R_OK) != 0) {
        throw InputError("cannot read " + std::string(what) + " " + path + ": " +
                         std::strerror(errno) + " (the cluster's tasks must read it too)");
    }
}

void prepare_job_folder(const ClusterJob& job) {
    (void)job_script(job); // refuses bad #SBATCH values first

    // Only the batch and the number of tasks are compared, so a dry run can be repeated with, say,
    // another time limit or partition, and its files are then overwritten.
    if (const std::optional<ClusterJob> old = read_job(job.dir)) {
        // A dry run of the same batch may be submitted; anything else is another batch.
        const bool same =
            old->submissions.empty() && old->batch == job.batch && old->tasks == job.tasks;
        if (!same) {
            throw InputError(
                job.dir + " already holds the job file of " +
                (old->submissions.empty() ? std::string("another batch")
                                          : "the batch of job " + old->submissions[0].job_id) +
                ": give a new --dir, or carry that batch on with vek submit --resume " +
                shell_quote(job.dir));
        }
    }
    make_folder(job.dir);
    make_folder(job.dir + "/results");
    make_folder(job.dir + "/logs");
    write_script(job);
    // Written last: a folder with a job.json already has its subfolders and script, and a run that
    // stopped earlier left none, so the same command can simply be given again.
    write_job(job);
}

void write_script(const ClusterJob& job) {
    if (job.batch.fixed_seeds) {
        std::string text;
        for (const std::string& seed : *job.batch.fixed_seeds) {
            text += seed + "\n";
        }
        write_whole_file(seeds_file(job.dir), text);
    }
    const std::string path = script_file(job.dir);
    write_whole_file(path, job_script(job));
    // Needed after every write, because write_whole_file renames a new file into place and the old
    // file's mode goes with the old file.
    if (chmod(path.c_str(), 0755) != 0) {
        throw RunFailure("cannot write " + path + ": " + std::strerror(errno));
    }
}

std::vector<std::string> submit_arrays(ClusterJob& job, std::vector<ArraySubmission> arrays) {
    std::vector<std::string> ids;
    for (ArraySubmission& array : arrays) {
        const ProgramRun run = run_program(sbatch_command(job, array));
        if (!run.started) {
            throw RunFailure("sbatch is not installed here: run vek submit on a machine "
                             "of the Slurm cluster (--dry-run writes the files only)");
        }
        const std::optional<std::string> id = parsable_job_id(run.out);
        // A zero exit status without a readable id also counts as a refusal, since an array
        // without an id could not be followed or recorded.
        if (run.status != 0 || !id) {
            throw RunFailure(
                "sbatch refused the job: " +
                (run.err.empty() ? run.out : run.err.substr(0, run.err.find('\n'))) +
                (ids.empty() ? std::string()
                             : " (job(s) already submitted are in " + job_file(job.dir) + ")"));
        }
        array.job_id = *id;
        job.submissions.push_back(array);
        // Saved before the next sbatch call. If 2500 tasks go out as arrays of 1000, 1000 and 500
        // and the third is refused, the first two ids are on disk, and a resume sees only tasks
        // 2001 to 2500 as unsubmitted.
        write_job(job);
        ids.push_back(*id);
    }
    return ids;
}

// Looks through every submission, not just the latest, so a task stays submitted however its array
// ended.
bool was_submitted(const ClusterJob& job, std::uint64_t task) {
    bool submitted = false;
    for (const ArraySubmission& s : job.submissions) {
        submitted = submitted || std::find(s.tasks.begin(), s.tasks.end(), task) != s.tasks.end();
    }
    return submitted;
}

void check_resumable(const ClusterJob& job) {
    const std::string path = job_file(job.dir);
    // Comes before the hash tests, because a job file of format 1 has no vek hash to compare with.
    if (job.vek_version != vek_version() || job.format != job_format) {
        throw InputError(path + " was written by vek " + job.vek_version + " (job file format " +
                         std::to_string(job.format) + "), and this is vek " + vek_version() +
                         " (format " + std::to_string(job_format) +
                         "), which resumes only its own job files: the tasks would mix two "
                         "versions' results. Resume it with vek " +
                         job.vek_version + " (the job's tasks run " + job.vek +
                         "), or submit the batch anew into another --dir");
    }
    check_readable(job.vek, "vek");
    // Hashes the file at the recorded path, which is what the tasks execute; the vek running this
    // check may be another copy.
    if (file_sha256(job.vek) != job.vek_sha256) {
        throw InputError("vek at " + job.vek +
                         ", which the job's tasks run, has changed since the batch was "
                         "submitted (its SHA-256 differs from job.json's): results of two "
                         "builds would mix. Put that build back, or submit the batch anew "
                         "into another --dir");
    }
    if (!job.batch.solver.empty()) {
        const SolverIdentity solver = identify_solver(
            parse_solver_option(job.batch.solver, job.batch.solver_shell), std::nullopt);
        if (solver.sha256 != job.plugin_sha256) {
            throw InputError("the solver program " + solver.path +
                             " has changed since the batch was submitted (SHA-256 " +
                             solver.sha256 + ", and job.json's is " + job.plugin_sha256 +
                             "): results of two builds would mix. Put that build back, or "
                             "submit the batch anew into another --dir");
        }
        // A solver job has no plug-in path, so the plug-in checks below must not be reached.
        return;
    }
    check_readable(job.batch.plugin, "the plug-in");
    const std::string sha256 = identify_plugin(job.batch.plugin).sha256;
    if (sha256 != job.plugin_sha256) {
        throw InputError("the plug-in " + job.batch.plugin +
                         " has changed since the batch was submitted (SHA-256 " + sha256 +
                         ", and job.json's is " + job.plugin_sha256 +
                         "): results of two builds would mix. Put that build back, or submit "
                         "the batch anew into another --dir");
    }
}

Resubmission tasks_to_resubmit(const ClusterJob& job, bool dry_run) {
    const SchedulerStates states = scheduler_states(job);
    // Stopping here is essential: with no states, a submitted task that is still running would
    // look failed, and a second copy of it would be submitted.
    if (!states.answered) {
        throw RunFailure("cannot tell which tasks still run: " + states.problem +
                         "; nothing was resubmitted");
    }
    Resubmission r;
    // The scheduler was asked before any shard is read, so a task that finishes in between is
    // still found complete by its records.
    for (std::uint64_t t = 1; t <= job.tasks; ++t) {
        const auto state = states.by_task.find(t);
        const TaskPhase phase =
            task_phase(task_records(job, t),
                       state == states.by_task.end() ? std::nullopt : std::optional(state->second),
                       was_submitted(job, t));
        bool active = phase == TaskPhase::running || phase == TaskPhase::pending;
        if (phase == TaskPhase::failed || phase == TaskPhase::unsubmitted) {
            // Left alone for running and pending tasks, whose shard may be in the middle of a
            // write. The dropped count is added whether or not the task is then resubmitted.
            const ShardRepair repair = repair_shard(shard_file(job.dir, t), dry_run);
            r.cut_short += repair.dropped;
            if (repair.refusal) {
                r.held.push_back("task " + std::to_string(t) + ": " + *repair.refusal);
            } else if (repair.busy) {
                active = true; // its vek batch still writes the shard
            } else {
                r.tasks.push_back(t);
            }
        }
        // Each task lands in exactly one place: complete, active, held or tasks. Ten tasks might
        // split into 6, 2, 1 and 1, so a held task is missing from both counts.
        r.complete += phase == TaskPhase::complete ? 1 : 0;
        r.active += active ? 1 : 0;
    }
    return r;
}

} // namespace vek::host
