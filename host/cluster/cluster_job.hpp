// A batch run on a cluster as N array tasks, task i running shard i/N of one batch into
// its own results file: what `vek submit` writes (DIR/job.sbatch, DIR/job.json), reads
// back (vek status, vek submit --resume) and hands to sbatch.
#pragma once

#include "host/batch/plan.hpp"

#include <boost/json/object.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vek::host {

// The batch that every task runs, with absolute paths, as `vek batch` options.
struct ClusterBatch {
    // "A..B", a list, or @FILE; empty when only files are given. A seed file given to vek
    // submit is copied into the job (fixed_seeds), and the tasks read the job folder's
    // seeds file written from it, so that editing the file later changes nothing.
    std::string seeds;
    std::optional<std::vector<std::string>> fixed_seeds; // 64 hex digits each, in order
    std::string seeds_from;       // the seed file given to vek submit; empty without one
    bool seeds_for_files = false; // the files run under each seed; nothing is generated
    std::uint64_t variables = 0;
    std::uint32_t density = 0;
    std::vector<std::string> files;
    std::string plugin; // empty when an external solver runs instead
    // An external solver instead of the plug-in: the --solver text NAME=COMMAND as given
    // (empty: none), --shell and --version-arg. The job's plugin_sha256 is then the
    // solver program's, resolved where the job was submitted.
    std::string solver;
    bool solver_shell = false;
    std::string solver_version_arg;
    std::optional<std::string> hyperparameters;
    std::string fuel;
    std::string timeout;
    std::string memory_limit; // as given; empty: the tasks' default
    std::string logs;         // empty: no log files
    bool operator==(const ClusterBatch&) const = default;
};

// One sbatch call: an array whose index j runs task j + offset.
struct ArraySubmission {
    std::string job_id;
    std::uint64_t offset = 0;
    std::vector<std::uint64_t> tasks; // the tasks (shards, from 1) it runs
};

// The layout of job.json that this vek writes and resumes. A job file without a format is
// of format 1, written before the job held its whole plan (memory limit, seed file).
inline constexpr std::uint64_t job_format = 2;

struct ClusterJob {
    std::uint64_t format = job_format;
    std::string dir; // absolute
    std::string vek; // absolute path of the vek that every task runs
    std::uint64_t tasks = 1;
    ClusterBatch batch;
    std::string cpus_per_task = "1";
    std::string time;      // empty: the partition's default
    std::string partition; // empty: the cluster's default
    std::vector<std::string> sbatch_args;
    std::string vek_version;
    std::string vek_sha256; // of the vek file the tasks run; empty in format 1
    std::string plugin_sha256;
    std::vector<ArraySubmission> submissions; // in the order they were made
};

// The most array indices one sbatch call uses: Slurm's MaxArraySize is 1001 by default
// (indices 0..1000), so a larger job is split into several arrays of at most this many.
inline constexpr std::uint64_t array_tasks_per_submission = 1000;

std::string job_file(const std::string& dir);    // DIR/job.json
std::string script_file(const std::string& dir); // DIR/job.sbatch
std::string seeds_file(const std::string& dir);  // DIR/seeds.txt: the tasks' fixed seeds
// Task i's results file: DIR/results/shard-i.jsonl.
std::string shard_file(const std::string& dir, std::uint64_t task);

boost::json::object job_to_json(const ClusterJob& job);
// Takes DIR; returns its job.json, or nothing when DIR holds none. Throws InputError
// when the file cannot be read, is not a job file of vek submit, or is of a format this
// vek does not know (naming it and the vek version that wrote it).
std::optional<ClusterJob> read_job(const std::string& dir);
// Writes DIR/job.json in full or not at all (see write_whole_file). Throws RunFailure
// when it cannot.
void write_job(const ClusterJob& job);

// Writes a file of a job folder in full or not at all: a new file, synced, renamed over
// the old, so that a crash leaves one or the other. Throws RunFailure naming the file
// when it cannot.
void write_whole_file(const std::string& path, const std::string& text);

// Takes a text; returns it as one shell word that stands for exactly that text.
std::string shell_quote(const std::string& text);

// The `vek batch` arguments after the shard, --jobs and --out, for the job's batch.
std::vector<std::string> batch_arguments(const ClusterBatch& batch);

// The job script: an sbatch script for an array whose index plus the script's first
// argument (0 when absent) is the task; every user text in it is quoted. Throws InputError
// for a --time, --partition, --cpus-per-task or --sbatch value that an #SBATCH line cannot
// hold (white space or control characters).
std::string job_script(const ClusterJob& job);

// Takes tasks (ascending, from 1); returns them grouped into sbatch calls of at most
// array_tasks_per_submission indices each (without job ids yet).
std::vector<ArraySubmission> split_into_arrays(const std::vector<std::uint64_t>& tasks);

// The --array value of a submission, e.g. "1-1000" or "3,17,40".
std::string array_ranges(const ArraySubmission& submission);

// The sbatch command line of a submission.
std::vector<std::string> sbatch_command(const ClusterJob& job, const ArraySubmission& submission);

// Takes the output of `sbatch --parsable` ("ID" or "ID;CLUSTER"); returns the job id,
// or nothing when it holds none.
std::optional<std::string> parsable_job_id(const std::string& output);

// The instances of task i.
std::vector<BatchTask> task_plan(const ClusterJob& job, std::uint64_t task);

} // namespace vek::host
