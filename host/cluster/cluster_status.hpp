// Where a cluster batch stands: per task, the records its shard file holds against the
// instances its shard plans, and the scheduler's state of the array task that last ran
// it (squeue, then sacct, where they answer).
#pragma once

#include "host/cluster/cluster_job.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vek::host {

struct TaskRecords {
    std::size_t expected = 0;
    std::size_t recorded = 0; // distinct instances of the shard's plan in its file
    std::size_t solved = 0;
    bool complete() const { return recorded == expected; }
};

// Takes the job and a task; counts its shard file's records (a missing file holds none).
TaskRecords task_records(const ClusterJob& job, std::uint64_t task);

struct SchedulerStates {
    std::map<std::uint64_t, std::string> by_task; // e.g. RUNNING, PENDING, CANCELLED
    bool answered = false;                        // squeue answered for the job ids
    std::string problem;                          // why not, when it did not
};

// Takes the job; asks squeue (every state the controller still holds) and then sacct
// (for what the controller has forgotten) about the latest array task of each task.
SchedulerStates scheduler_states(const ClusterJob& job);

enum class TaskPhase { complete, running, pending, failed, unsubmitted };

// Takes a task's records and its scheduler state (absent: the scheduler named none).
// A task with every record is complete whatever the scheduler says; otherwise it runs
// or waits while the scheduler says so, and has failed once its array task has ended
// (cancelled, timed out, preempted, node failure, or gone from the scheduler).
TaskPhase task_phase(const TaskRecords& records, const std::optional<std::string>& state,
                     bool submitted);

const char* phase_name(TaskPhase phase);

} // namespace vek::host
