// Submitting a batch to Slurm from its job folder: the folder and its script written
// once, each job array handed to sbatch with its id recorded at once, and on resume the
// tasks that must run again.
#pragma once

#include "host/cluster/cluster_job.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vek::host {

// Throws InputError naming `what` when this process cannot read `path` (the cluster's
// tasks must read it too).
void check_readable(const std::string& path, const char* what);

// Takes a new job, every field filled in. Refuses bad #SBATCH values and a folder that
// holds the job file of another batch (a dry run of the same batch may be submitted),
// both with InputError and before anything is written; then makes the folder with its
// results/ and logs/, and writes the script and job.json. Throws RunFailure when a file
// cannot be written.
void prepare_job_folder(const ClusterJob& job);

// Writes the job's script (job.sbatch in its folder, executable) and, for a job with
// fixed seeds, the seeds file its tasks read (seeds.txt, from job.json). Throws RunFailure
// when it cannot.
void write_script(const ClusterJob& job);

// Submits each array of `arrays`, recording each job id in job.json as soon as sbatch
// gives it, so that a later failure keeps what was submitted. Returns the ids. Throws
// RunFailure when sbatch is missing or refuses an array.
std::vector<std::string> submit_arrays(ClusterJob& job, std::vector<ArraySubmission> arrays);

// True when task `task` is in any of the job's submissions.
bool was_submitted(const ClusterJob& job, std::uint64_t task);

// Takes a job read from its folder. Throws InputError, naming what differs and what to
// do, unless this vek resumes it: a job file of this vek's version and format, whose vek
// and plug-in files are readable and hash as they did at submit.
void check_resumable(const ClusterJob& job);

// The tasks a resume submits again: those that failed or were never submitted.
struct Resubmission {
    std::vector<std::uint64_t> tasks;
    std::size_t complete = 0;      // tasks whose every instance is recorded
    std::size_t active = 0;        // tasks running or pending
    std::size_t cut_short = 0;     // records cut short dropped from their shards
    std::vector<std::string> held; // why a task that ended is not submitted again
};

// Takes a job that check_resumable accepted, and whether this is a dry run. Throws
// RunFailure when the scheduler cannot say which tasks still run; returns the tasks to
// submit again, after dropping (unless a dry run) the records cut short from their
// shards (see repair_shard); a task whose shard holds a foreign line is held back.
Resubmission tasks_to_resubmit(const ClusterJob& job, bool dry_run);

} // namespace vek::host
