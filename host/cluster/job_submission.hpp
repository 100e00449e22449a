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

// Writes the job's script (job.sbatch in its folder, executable). Throws RunFailure when
// it cannot.
void write_script(const ClusterJob& job);

// Submits each array of `arrays`, recording each job id in job.json as soon as sbatch
// gives it, so that a later failure keeps what was submitted. Returns the ids. Throws
// RunFailure when sbatch is missing or refuses an array.
std::vector<std::string> submit_arrays(ClusterJob& job, std::vector<ArraySubmission> arrays);

// True when task `task` is in any of the job's submissions.
bool was_submitted(const ClusterJob& job, std::uint64_t task);

// The tasks a resume submits again: those that failed or were never submitted.
struct Resubmission {
    std::vector<std::uint64_t> tasks;
    std::size_t complete = 0; // tasks whose every instance is recorded
    std::size_t active = 0;   // tasks running or pending
};

// Takes a job read from its folder. Throws InputError when vek or the plug-in cannot be
// read or the plug-in has changed since the batch was submitted, and RunFailure when the
// scheduler cannot say which tasks still run; returns the tasks to submit again.
Resubmission tasks_to_resubmit(const ClusterJob& job);

} // namespace vek::host
