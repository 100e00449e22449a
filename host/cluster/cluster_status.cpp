/*
 * Works out how far each task of a cluster job has got from two independent sources: the records
 * in its shard file, and what squeue and sacct print. Records are ticked off against the shard's
 * own plan, while scheduler lines are mapped back to task numbers through the array offsets stored
 * in the job's submissions. The two are then merged into one phase per task, where a full set of
 * records outranks the scheduler. No result is kept between calls, so each question reads the
 * shard file or asks the scheduler afresh.
 */
#include "host/cluster/cluster_status.hpp"

#include "host/batch/results_record.hpp"
#include "host/cluster/program_run.hpp"

#include <fstream>
#include <sstream>
#include <unordered_set>

namespace vek::host {

namespace {

// Takes "ARRAYJOB|INDEX|STATE" lines (squeue) or "ARRAYJOB_INDEX|STATE" lines (sacct);
// records each state under the task that the job's latest submission of it runs.
void take_states(const ClusterJob& job, const std::string& output, bool sacct,
                 std::map<std::uint64_t, std::string>& by_task) {
    // (job id, array index) -> task, for the latest submission of each task only.
    std::map<std::pair<std::string, std::uint64_t>, std::uint64_t> latest;
    // Built task-first so that a later submission overwrites an earlier one, then inverted below.
    // If task 1001 ran as index 1 of job 70 (offset 1000) and again as index 1 of job 90, only
    // {90, 1} survives, and an old "70_1|FAILED" line matches nothing.
    std::map<std::uint64_t, std::pair<std::string, std::uint64_t>> of_task;
    for (const ArraySubmission& s : job.submissions) {
        for (std::uint64_t t : s.tasks) {
            // Undoes the script's sum of array index and offset, so an offset must be smaller than
            // every task in its submission.
            of_task[t] = {s.job_id, t - s.offset};
        }
    }
    for (const auto& [task, where] : of_task) {
        latest[where] = task;
    }
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::string id, index, state;
        std::istringstream fields(line);
        if (sacct) {
            std::string step;
            std::getline(fields, step, '|');
            std::getline(fields, state, '|');
            const std::size_t underscore = step.find('_');
            // Without an underscore the line names no array task, so there is no index to look up.
            if (underscore == std::string::npos) {
                continue;
            }
            id = step.substr(0, underscore);
            index = step.substr(underscore + 1);
        } else {
            std::getline(fields, id, '|');
            std::getline(fields, index, '|');
            std::getline(fields, state, '|');
        }
        // When there is no space, find gives npos and substr keeps the whole state.
        state = state.substr(0, state.find(' ')); // "CANCELLED by 0"
        std::uint64_t i = 0;
        try {
            i = std::stoull(index);
        } catch (const std::exception&) {
            continue; // "[5-8]": a range not expanded
        }
        const auto found = latest.find({id, i});
        // An array index outside the latest submissions is passed over, and an empty state is not
        // recorded, which leaves the task free to take one from a later line.
        if (found != latest.end() && !state.empty()) {
            by_task.emplace(found->second, state); // squeue, asked first, wins
        }
    }
}

// Joins the ids of all submissions, superseded ones too, as in "70,90"; take_states sorts out
// which of them still counts.
std::string job_ids(const ClusterJob& job) {
    std::string ids;
    for (const ArraySubmission& s : job.submissions) {
        ids += (ids.empty() ? "" : ",") + s.job_id;
    }
    return ids;
}

} // namespace

TaskRecords task_records(const ClusterJob& job, std::uint64_t task) {
    TaskRecords r;
    std::unordered_set<std::string> planned;
    for (const BatchTask& t : task_plan(job, task)) {
        planned.insert(task_identity(t));
    }
    // Read before the loop below erases from the set. Planned instances that share an identity
    // count once, so recorded can reach expected.
    r.expected = planned.size();
    std::ifstream in(shard_file(job.dir, task));
    std::string line;
    while (std::getline(in, line)) {
        const std::optional<ResultRecord> record = ResultRecord::from_json(line);
        // Erasing makes each planned instance count once: a second record of it, or a record from
        // outside the plan, erases nothing and is ignored. The solved count therefore follows the
        // first record of an instance.
        if (record && planned.erase(record->identity) > 0) {
            ++r.recorded;
            r.solved += record->known_outcome() == Outcome::solved ? 1 : 0;
        }
    }
    return r;
}

SchedulerStates scheduler_states(const ClusterJob& job) {
    SchedulerStates states;
    // With no ids there is nothing to ask, and the empty answer is a true one. This lets a job
    // that was only written by a dry run be resumed on the normal path.
    if (job.submissions.empty()) {
        states.answered = true;
        return states;
    }
    const std::string ids = job_ids(job);
    const ProgramRun queue = run_program(
        {"squeue", "--noheader", "--array", "--states=all", "--jobs=" + ids, "--format=%F|%K|%T"});
    // squeue refuses a list of job ids that it has all forgotten; that is an answer too.
    const bool forgotten = queue.err.find("Invalid job id") != std::string::npos;
    if (!queue.started) {
        states.problem = "squeue is not installed here";
    } else if (queue.status != 0 && !forgotten) {
        states.problem = "squeue failed: " + queue.err.substr(0, queue.err.find('\n'));
    } else {
        states.answered = true;
        take_states(job, queue.out, false, states.by_task);
    }
    const ProgramRun accounting =
        run_program({"sacct", "--noheader", "--parsable2", "--allocations", "--jobs=" + ids,
                     "--format=JobID,State"});
    // sacct only fills gaps, so its absence or failure is not reported as a problem. It must come
    // after squeue, because take_states keeps the first state stored for a task.
    if (accounting.started && accounting.status == 0) {
        take_states(job, accounting.out, true, states.by_task);
    }
    return states;
}

TaskPhase task_phase(const TaskRecords& records, const std::optional<std::string>& state,
                     bool submitted) {
    if (records.complete()) {
        return TaskPhase::complete;
    }
    if (!submitted) {
        return TaskPhase::unsubmitted;
    }
    // Anything in neither list, or no state at all, falls through to failed. A task that Slurm
    // calls COMPLETED with 9 of 10 instances recorded is thus failed, which makes it eligible for
    // resubmission.
    if (state) {
        static const char* const waiting[] = {"PENDING",      "CONFIGURING", "REQUEUED",
                                              "REQUEUE_HOLD", "REQUEUE_FED", "RESIZING"};
        static const char* const running[] = {"RUNNING", "COMPLETING", "SUSPENDED",
                                              "STOPPED", "SIGNALING",  "STAGE_OUT"};
        for (const char* s : waiting) {
            if (*state == s) {
                return TaskPhase::pending;
            }
        }
        for (const char* s : running) {
            if (*state == s) {
                return TaskPhase::running;
            }
        }
    }
    return TaskPhase::failed;
}

const char* phase_name(TaskPhase phase) {
    switch (phase) {
    case TaskPhase::complete:
        return "complete";
    case TaskPhase::running:
        return "running";
    case TaskPhase::pending:
        return "pending";
    case TaskPhase::failed:
        return "failed";
    case TaskPhase::unsubmitted:
        return "not submitted";
    }
    // Reached only by a value outside the enumeration; a new phase needs its own case above.
    return "?";
}

} // namespace vek::host
