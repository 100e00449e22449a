// Running one solve in a child process and supervising it: its pipes, its deadline and
// reaping it. What the child sends is defined in child_protocol.hpp.
//
// The child loads the plug-in, writes the fuel budget, calls entry_point and streams
// every report, the returned error and the counters back over a pipe as they happen, so
// that a run which the plug-in ends itself (fuel exhausted, status 87), a crash or a hang
// loses nothing that was already reported, and never takes the caller down with it.
// The child's standard error either passes through to the caller's, or is captured (a
// bounded part of it) so that the caller decides where it goes.
#pragma once

#include "challenges/satisfiability/challenge.hpp"
#include "host/core/child_protocol.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vek::host {

using InstanceFn = std::function<const satisfiability::Challenge&()>;

struct RunRequest {
    std::string plugin_path;
    std::optional<std::string> hyperparameters;
    std::optional<std::int64_t> fuel; // absent: keep the plug-in's load value
    double timeout_seconds = 0;       // 0: no limit
    // true: the child's standard error is captured into RunResult::error_output instead of
    // going to the caller's (many children writing to one terminal mix their lines).
    bool capture_error_output = false;
    // The child's memory limit in bytes (0: none); a run that reaches it crashes with
    // memory_limit_message (memory_limit.hpp).
    std::uint64_t memory_limit = 0;
    // The limit is the default one (the machine's memory shared by the solves at once),
    // which records name as such: a rerun with another --jobs keeps to the same setting.
    bool memory_limit_default = false;
    // The bytes of the parent's memory that the child inherits but that the limit does not
    // count (the parent's own heap, see apply_memory_limit; the instances a batch holds for
    // its other solves are not inherited at all, see instance_arena.hpp). A child
    // whose own part is already beyond the limit when it starts has reached it.
    std::uint64_t uncounted_memory = 0;
    // A solver that is a program of its own (host/external) rather than a plug-in: the
    // child runs this instead of loading plugin_path, detached from the parent as every
    // child is (own process group, parent-death signal, the parent's descriptors closed)
    // but before any limit is set, which the program sets itself; it never returns. Its
    // standard output is kept from the start, up to kept_program_output bytes, in
    // RunResult::output, and its exit status 0, 10 or 20 is a completed run.
    std::function<void(int records_fd, const RunRequest& request, const InstanceFn& instance)>
        program;
    // The task's instance file as given, for a program that reads it (empty otherwise).
    std::string instance_file;
    // A batch runs each child on one CPU of the parent's affinity mask (vek batch --pin).
    bool pin = false;
    // The CPU the child runs on alone (set per child when pinning); a child that cannot be
    // restricted to it fails to start, saying why.
    std::optional<unsigned> cpu;
};

// How much of a child's captured standard error is kept; the rest is counted only, so
// that a plug-in writing without end costs the parent no more than this per child.
inline constexpr std::size_t kept_error_output = 64 * 1024;

// How much of a program's standard output is kept (its model lines); the rest is counted.
inline constexpr std::size_t kept_program_output = 256 * 1024 * 1024;

// How the child of one solve ended, as the supervisor saw it (what that means for the
// instance is its Outcome, see outcome.hpp).
enum class ChildEnd {
    completed,      // entry_point returned (with or without an error value)
    fuel_exhausted, // the plug-in ended the process with status 87
    crashed,        // a signal, an abort or an unexpected exit status
    timed_out,      // killed after timeout_seconds
    failed_to_start // the plug-in could not be loaded or the instance not built
};

struct RunResult {
    ChildEnd end = ChildEnd::failed_to_start;
    std::vector<std::vector<std::uint8_t>> reports;
    std::optional<std::string> error;                  // the plug-in's error message
    std::optional<RunCounters> counters;               // present when entry_point returned
    std::optional<std::uint64_t> exhaustion_signature; // printed at fuel exhaustion
    std::optional<std::int64_t> fuel_budget;           // the budget the child started with
    int exit_status = 0;                               // for crashed: the exit status, if any
    int signal = 0;                                    // for crashed: the signal, if any
    std::string message; // for failed_to_start and crashes: what happened
    // The parent itself could not start the child (no pipe, no fork: descriptors or
    // processes ran out). Not an outcome of the instance: run it again later.
    bool host_failure = false;
    double wall_seconds = 0;
    // The child's CPU time in user and kernel mode and its peak resident set (which counts
    // the pages it shares with the parent, such as an instance built before the fork), as
    // the kernel accounted them when the child was reaped; absent when it never started.
    std::optional<double> user_seconds;
    std::optional<double> system_seconds;
    std::optional<std::uint64_t> peak_rss_bytes;
    // With capture_error_output: the first kept_error_output bytes of the child's standard
    // error, and how many more it wrote.
    std::string error_output;
    std::uint64_t error_output_dropped = 0;
    // For a program: the first kept_program_output bytes of its standard output, how many
    // more it wrote, and whether it exited by itself (then exit_status is its status,
    // whatever the end).
    bool program = false; // the child ran RunRequest::program
    std::string output;
    std::uint64_t output_dropped = 0;
    bool exited = false;
};

// One solve running in a child process, driven by the caller's own poll loop so that one
// single-threaded parent can run many children at once (forking from a process that has
// no other threads keeps the children's start safe and cheap).
class RunningSolve {
public:
    // Takes the request and a function that yields the instance inside the child (it may
    // build it there, or return one built before the fork), the caps on what the child
    // may send, and the time already spent on the run before the child starts (building
    // its instance in the parent), which counts in its wall time and its time limit as
    // if the child had spent it. Forks the child in a process group of its own, so that
    // whatever the plug-in starts ends with the solve. When the pipes or the fork fail,
    // finished() is true at once and finish() says why (with host_failure set).
    RunningSolve(const RunRequest& request, const InstanceFn& instance,
                 const ChildLimits& limits = {},
                 std::chrono::steady_clock::duration spent_before = {});
    RunningSolve(const RunningSolve&) = delete;
    RunningSolve& operator=(const RunningSolve&) = delete;
    // Kills and reaps a child that is still running.
    ~RunningSolve();

    // The descriptors to poll for input; -1 once closed (error_fd is -1 throughout when
    // the child's standard error is not captured).
    int records_fd() const { return records_fd_; }
    int output_fd() const { return output_fd_; }
    int error_fd() const { return error_fd_; }
    // Readable when the child has ended, even while processes it started still hold its
    // pipes open; -1 when the kernel offers no such descriptor, or once the child ended.
    int exit_fd() const { return exit_fd_; }
    // True when every pipe is closed: the child ended, or was killed at its deadline or
    // for a malformed record.
    bool finished() const { return records_fd_ < 0 && output_fd_ < 0 && error_fd_ < 0; }

    // Takes a descriptor that poll reported ready; reads once, closes it at end of file.
    // For exit_fd: ends what the child left running, reads what is left in its pipes and
    // closes them.
    void read_ready(int fd);
    // Kills the child when `now` is past its deadline. Returns how long to wait for the
    // child before checking again: the milliseconds left before the deadline, but at most
    // max_poll_milliseconds; or -1 when there is no deadline (or the child is finished).
    int check_deadline(std::chrono::steady_clock::time_point now);

    // The longest single wait that check_deadline asks for. A limit of weeks would not
    // fit poll's int milliseconds; the caller simply checks again after this long.
    static constexpr int max_poll_milliseconds = 60'000;
    // Reaps the child (call once, after finished()) and returns how the run ended.
    RunResult finish();

private:
    void close_pipes();
    // Kills the child's whole process group (the child and anything it started).
    void kill_group();
    // The milliseconds left before the deadline (0: passed), at most
    // max_poll_milliseconds; -1 without a deadline.
    int milliseconds_left(std::chrono::steady_clock::time_point now) const;
    // The child ended: kill what it left, take what is left in the pipes, close them.
    void child_ended();

    // On the monotonic clock, in seconds as a double: any finite limit gives a deadline
    // that compares correctly, where the clock's integer nanoseconds would overflow.
    using Deadline =
        std::chrono::time_point<std::chrono::steady_clock, std::chrono::duration<double>>;

    double timeout_seconds_ = 0;
    std::chrono::steady_clock::time_point start_;
    Deadline deadline_;
    pid_t pid_ = -1;
    int records_fd_ = -1;
    int output_fd_ = -1;
    int error_fd_ = -1;
    int exit_fd_ = -1;
    bool timed_out_ = false;
    std::optional<std::int64_t> written_budget_; // the request's fuel
    ChildRecordParser records_;
    std::string output_, error_output_;
    std::uint64_t error_output_dropped_ = 0;
    bool program_ = false; // the child runs a program (RunRequest::program)
    std::uint64_t memory_limit_ = 0;
    std::uint64_t output_dropped_ = 0;
    std::string start_failure_;
};

// Takes the request, a function that yields the instance inside the child, the caps on
// what the child may send and the time already spent on the run (as RunningSolve takes
// it). Runs the solve in a child process and returns what it reported and how it ended.
RunResult run_isolated(const RunRequest& request, const InstanceFn& instance,
                       const ChildLimits& limits = {},
                       std::chrono::steady_clock::duration spent_before = {});

} // namespace vek::host
