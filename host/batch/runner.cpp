#include "host/batch/runner.hpp"

#include "host/batch/held_instance.hpp"
#include "host/batch/results_record.hpp"
#include "host/batch/stream_instance.hpp"
#include "host/batch/task_instance.hpp"
#include "host/errors/errors.hpp"

#include "challenges/satisfiability/generate_instance.hpp"
#include "host/core/child_protocol.hpp"
#include "host/core/confinement.hpp"
#include "host/core/cpu_affinity.hpp"
#include "host/core/instance_arena.hpp"
#include "host/core/memory_limit.hpp"
#include "host/core/plugin.hpp"
#include "host/core/process.hpp"
#include "host/readers/size_estimate.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <unordered_set>

namespace vek::host {

namespace {

// Each running child is polled on its records, output and standard error pipes, and on
// the descriptor that tells when it ended.
constexpr std::size_t fds_per_slot = 4;

using Held = std::shared_ptr<const HeldInstance>;

struct Slot {
    const BatchTask* task = nullptr;
    Held instance; // null: the child builds its own
    std::unique_ptr<RunningSolve> run;
    std::optional<std::size_t> cpu; // its position in the CPUs a batch pins children to
};

// The CPUs of the affinity mask that pinned children run on, and how many running
// children each holds: a new child takes the least held, the first of them on a tie, so
// that with no more jobs than CPUs every running child has a CPU of its own.
class CpuShares {
public:
    CpuShares() : cpus_(affinity_cpus()), held_(cpus_.size(), 0) {}

    // Returns the position of the CPU a new child takes, or nothing when the mask could
    // not be read (the child then runs unpinned, and its record names no CPU).
    std::optional<std::size_t> take() {
        if (cpus_.empty()) {
            return std::nullopt;
        }
        const auto least = std::min_element(held_.begin(), held_.end());
        ++*least;
        return static_cast<std::size_t>(least - held_.begin());
    }
    void give_back(std::size_t position) { --held_[position]; }
    unsigned cpu(std::size_t position) const { return cpus_[position]; }

private:
    std::vector<unsigned> cpus_;
    std::vector<unsigned> held_;
};

// Takes a task; returns its instance built here (a stream's, read once and held, see
// stream_instance.hpp), or null when its child is to build it: an instance whose
// building failed here, so that the child's own attempt fails the same way, under its
// memory limit, and its record says what was wrong as it always did. For a stream, throws
// what stream_instance throws: it cannot be read again, so its task is refused instead.
Held build_in_parent(const BatchTask& task) {
    if (is_stream_task(task)) {
        return stream_instance(task);
    }
    try {
        return std::make_shared<const HeldInstance>(task);
    } catch (...) {
        return nullptr;
    }
}

// Forks the child of one task, which solves the instance held here, or builds its own
// when there is none; on the given CPU alone, when one is given.
std::unique_ptr<RunningSolve> start_task(const BatchTask& task, const RunRequest& shared,
                                         const Held& held, std::optional<unsigned> cpu) {
    // These live in this frame, which the child keeps while it runs (it never returns).
    RunRequest request = shared;
    if (!task.generated()) {
        request.instance_file = task.file; // for a solver that reads the file itself
    }
    request.cpu = cpu;
    satisfiability::Challenge own;
    const InstanceFn instance = [&]() -> const satisfiability::Challenge& {
        if (held) {
            return held->challenge();
        }
        own = build_instance(task);
        return own;
    };
    // The child inherits its own instance's arena and none of the others held here
    // (InheritedByNextFork). Its limit counts that instance and what it allocates, not
    // the rest of what it inherits from the parent (the parent's own heap).
    if (request.memory_limit != 0) {
        if (const std::optional<std::uint64_t> used = data_limit_usage()) {
            const std::uint64_t arenas = arena_bytes_in_process();
            request.uncounted_memory = *used > arenas ? *used - arenas : 0;
        }
    }
    // Reports are num_variables bytes long: known for a generated instance, and for a
    // file once it was read here. A file that its child reads has the general caps.
    ChildLimits limits;
    if (held) {
        limits = child_limits_for(held->challenge().num_variables);
    } else if (task.generated()) {
        limits = child_limits_for(task.parameters.num_variables);
    }
    if (!held) {
        return std::make_unique<RunningSolve>(request, instance, limits);
    }
    const InheritedByNextFork inherited(held->arena());
    return std::make_unique<RunningSolve>(request, instance, limits, held->build_time());
}

// The result of a task whose child was never started, and why.
RunResult not_started(const std::string& why) {
    RunResult result;
    result.end = ChildEnd::failed_to_start;
    result.message = why;
    return result;
}

// Takes a task and the shared settings; returns, when the task cannot run within the
// memory limit (judged from its declared size before any child starts), its result.
std::optional<RunResult> refused_for_memory(const BatchTask& task, const RunRequest& request) {
    if (!task.generated()) {
        return std::nullopt;
    }
    const std::optional<std::string> why = memory_refusal(
        "instance " + std::to_string(*task.index), task.parameters.num_variables,
        satisfiability::clause_count(task.parameters), 3, request.memory_limit, MemoryBound::limit);
    return why ? std::optional(not_started(*why)) : std::nullopt;
}

// Takes a task; returns, when it names a stream that could not be read, its result: the
// stream's input error, or its time-out when it did not end within the time limit (the
// time it was waited for counts as the run's).
std::optional<RunResult> unread_stream(const BatchTask& task) {
    if (!is_stream_task(task)) {
        return std::nullopt;
    }
    const StreamRead& read = read_stream_once(task.file, {}); // read before, under its limits
    if (read.instance) {
        return std::nullopt;
    }
    RunResult result = not_started(read.error);
    if (read.timed_out) {
        result.end = ChildEnd::timed_out;
        result.wall_seconds = read.seconds;
    }
    return result;
}

} // namespace

PluginProbe probe_plugin(const std::string& path) {
    PluginProbe probe;
    const auto short_of = [&](const std::string& what) {
        probe.problem = what + " (loading the plug-in needs one): free descriptors or "
                               "processes (or raise ulimit -n) and run the command again";
        probe.host_failure = true;
        return probe;
    };
    Pipe records;
    if (std::string failure = open_pipe(records); !failure.empty()) {
        return short_of(failure);
    }
    // The child loads the library through one more descriptor; without a spare one the
    // loader's complaint would blame the plug-in.
    const int spare = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (spare < 0) {
        return short_of(std::string("no file descriptor is left: ") + std::strerror(errno));
    }
    close(spare);
    protect_from_children();
    const pid_t pid = fork_child();
    if (pid < 0) {
        return short_of(std::string("cannot start a child process: ") + std::strerror(errno));
    }
    if (pid == 0) {
        records.read.reset();
        // What the library's load-time code writes is not the caller's output.
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            if (quiet > STDERR_FILENO) {
                close(quiet); // the loader may need the descriptor
            }
        }
        const int fd = records.write.get();
        // The library's load-time code is the plug-in's: confined as a solve is.
        keep_only_standard_streams_and(fd);
        if (const std::string failure = confine_child(); !failure.empty()) {
            const std::string message = "cannot confine the plug-in's process: " + failure;
            send_record(fd, ChildTag::failure, message.data(), message.size());
            _exit(0);
        }
        try {
            const Plugin plugin(path);
            if (const std::int64_t* fuel = plugin.counters().fuel_remaining) {
                send_budget(fd, *fuel);
            }
        } catch (const std::exception& e) {
            send_record(fd, ChildTag::failure, e.what(), std::strlen(e.what()));
        }
        _exit(0);
    }
    records.write.reset();
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = read(records.read.get(), buffer, sizeof buffer)) != 0;) {
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        } else if (errno != EINTR) {
            break;
        }
    }
    const int status = wait_for(pid);
    const ChildRecords sent = parse_child_records(bytes);
    if (!sent.failure.empty()) {
        probe.problem = sent.failure;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        probe.problem = "loading the plug-in " + path + " ended its process abnormally";
    } else {
        probe.fuel_load_value = sent.fuel_budget;
    }
    return probe;
}

void require_loaded(const PluginProbe& probe, const std::string& advice) {
    if (probe.host_failure) {
        throw RunFailure(*probe.problem);
    }
    if (probe.problem) {
        throw InputError(*probe.problem + " (" + advice + ")");
    }
}

void run_batch(const std::vector<BatchTask>& tasks, const RunRequest& request, unsigned jobs,
               const BatchCallbacks& callbacks) {
    run_batch(
        tasks, [&](std::size_t) -> const RunRequest& { return request; }, jobs, callbacks);
}

void run_batch(const std::vector<BatchTask>& tasks, const RequestOf& request_of, unsigned jobs,
               const BatchCallbacks& callbacks) {
    jobs = std::max(1u, jobs);
    std::vector<Slot> running;
    std::vector<pollfd> fds;
    // The tasks not yet started, in order; one that could not be started because the
    // host ran short (descriptors, processes) goes back to the front.
    std::deque<const BatchTask*> waiting;
    for (const BatchTask& task : tasks) {
        waiting.push_back(&task);
    }
    CpuShares shares;
    const auto deliver = [&](const BatchTask& task, const RunResult& result, const Held& held,
                             std::optional<std::size_t> cpu) {
        if (callbacks.on_result) {
            callbacks.on_result(task, result);
        }
        ResultRecord record =
            make_record(task, result, held ? &held->challenge() : nullptr,
                        held && !task.generated() ? &held->file_facts() : nullptr);
        if (cpu) {
            record.cpu = shares.cpu(*cpu);
        }
        callbacks.on_record(task, record);
    };
    // A finished task's instance that the next task to start runs as well (the other
    // half of a comparison, or the same task again after the host ran short).
    Held kept;
    const auto runs_next = [&](const Held& held) {
        return held && !waiting.empty() && task_identity(*waiting.front()) == held->identity();
    };
    // The instance of a task: one already held for the same instance, or a new one.
    const auto instance_of = [&](const BatchTask& task) -> Held {
        const std::string identity = task_identity(task);
        if (kept && kept->identity() == identity) {
            return kept;
        }
        for (const Slot& slot : running) {
            if (slot.instance && slot.instance->identity() == identity) {
                return slot.instance;
            }
        }
        return build_in_parent(task);
    };
    // Streams are read before any child runs: a read waits for the writer (at most the
    // time limit), and no running child's pipes or deadline may wait on it. The instance
    // may take no more than the memory limit, which the child that runs it has.
    std::unordered_set<std::string> looked_at; // each file once, however many seeds it runs
    for (std::size_t position = 0; position < tasks.size(); ++position) {
        const BatchTask& task = tasks[position];
        if (!task.generated() && looked_at.insert(task.file).second && is_stream_task(task)) {
            const RunRequest& request = request_of(position);
            read_stream_once(task.file,
                             read_limits_for(request.memory_limit, request.timeout_seconds,
                                             std::chrono::steady_clock::now()));
        }
    }
    auto last_tick = std::chrono::steady_clock::now();
    while (!waiting.empty() || !running.empty()) {
        while (!waiting.empty() && running.size() < jobs) {
            const BatchTask* task = waiting.front();
            waiting.pop_front();
            const RunRequest& request = request_of(static_cast<std::size_t>(task - tasks.data()));
            std::optional<RunResult> refusal = refused_for_memory(*task, request);
            if (!refusal) {
                refusal = unread_stream(*task);
            }
            Held held;
            if (!refusal) {
                try {
                    held = instance_of(*task);
                } catch (const std::exception& e) {
                    refusal = not_started(e.what()); // no memory for a stream's copy
                }
            }
            if (refusal) {
                deliver(*task, *refusal, nullptr, std::nullopt);
                continue;
            }
            const std::optional<std::size_t> cpu =
                request.pin ? shares.take() : std::optional<std::size_t>();
            std::unique_ptr<RunningSolve> run = start_task(
                *task, request, held, cpu ? std::optional(shares.cpu(*cpu)) : std::nullopt);
            running.push_back({task, std::move(held), std::move(run), cpu});
        }
        if (!runs_next(kept)) {
            kept.reset();
        }
        if (running.empty()) {
            // Every task left was refused before its child started: nothing to wait for
            // (a poll of no descriptor without a tick would never return).
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        int wait_ms = callbacks.on_tick ? callbacks.tick_milliseconds : -1;
        fds.clear();
        for (Slot& slot : running) {
            const int left = slot.run->check_deadline(now);
            if (left >= 0) {
                wait_ms = wait_ms < 0 ? left : std::min(wait_ms, left);
            }
            fds.push_back({slot.run->records_fd(), POLLIN, 0});
            fds.push_back({slot.run->output_fd(), POLLIN, 0});
            fds.push_back({slot.run->error_fd(), POLLIN, 0});
            fds.push_back({slot.run->exit_fd(), POLLIN, 0});
        }
        const bool any_finished = std::any_of(running.begin(), running.end(),
                                              [](const Slot& s) { return s.run->finished(); });
        if (!any_finished) {
            if (poll(fds.data(), fds.size(), wait_ms) < 0 && errno != EINTR) {
                throw RunFailure(std::string("cannot wait for the solves: ") +
                                 std::strerror(errno));
            }
            for (std::size_t i = 0; i < fds.size(); ++i) {
                if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                    running[i / fds_per_slot].run->read_ready(fds[i].fd);
                }
            }
        }
        for (std::size_t i = 0; i < running.size();) {
            if (!running[i].run->finished()) {
                ++i;
                continue;
            }
            const RunResult result = running[i].run->finish();
            const BatchTask& task = *running[i].task;
            // Freed when this iteration ends, its record written, unless the next task runs it.
            const Held held = std::move(running[i].instance);
            const std::optional<std::size_t> cpu = running[i].cpu;
            if (cpu) {
                shares.give_back(*cpu);
            }
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            if (result.host_failure) {
                // Not the instance's outcome: the machine ran short. With other solves
                // still running, wait for one to end and try again with fewer at once;
                // with none, nothing will free what is missing.
                if (running.empty()) {
                    throw RunFailure(result.message +
                                     "; the batch stopped with every record so far kept: free "
                                     "the resource (or lower --jobs) and rerun the same "
                                     "command to carry on");
                }
                jobs = static_cast<unsigned>(running.size());
                waiting.push_front(&task);
                if (runs_next(held)) {
                    kept = held;
                }
                continue;
            }
            deliver(task, result, held, cpu);
            if (runs_next(held)) {
                kept = held;
            }
        }
        if (callbacks.on_tick && std::chrono::steady_clock::now() - last_tick >=
                                     std::chrono::milliseconds(callbacks.tick_milliseconds)) {
            last_tick = std::chrono::steady_clock::now();
            callbacks.on_tick();
        }
    }
}

} // namespace vek::host
