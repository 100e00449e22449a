#include "host/core/supervisor.hpp"

#include "entry/include/boundary/names.hpp"
#include "host/core/child_protocol.hpp"
#include "host/core/confinement.hpp"
#include "host/core/cpu_affinity.hpp"
#include "host/core/memory_limit.hpp"
#include "host/core/plugin.hpp"
#include "host/core/process.hpp"
#include "host/options/memory_size.hpp"
#include "runtime/failure.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

namespace vek::host {

namespace {

// Takes the record pipe and the parent's pid. Leaves the child holding only standard
// input, output and error and the record pipe, so that it can neither write into the
// parent's files (a results file, say) nor keep the parent's locks alive after the parent
// is gone; and has the kernel kill it when the parent dies, so that a killed batch
// leaves no solves running.
void detach_from_parent(int fd, pid_t parent) {
    // A group of its own, so that the parent can end whatever the plug-in forks.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
        _exit(70); // the parent died before the request took effect
    }
    keep_only_standard_streams_and(fd);
}

[[noreturn]] void child_main(int fd, const RunRequest& request, const InstanceFn& instance) {
    const auto fail_with = [fd](const char* what) {
        send_record(fd, ChildTag::failure, what, std::strlen(what));
    };
    if (request.cpu) {
        // Before anything of the solve runs, so that all of it is measured on that CPU.
        if (const std::string failure = pin_to_cpu(*request.cpu); !failure.empty()) {
            fail_with(("the solve " + failure + " (--pin)").c_str());
            _exit(0);
        }
    }
    // Confined first, so that the instance (read here, for some) and the plug-in's code
    // run inside the filter (confinement.hpp); and before the memory limit, which
    // building the filter must not meet.
    if (const std::string failure = confine_child(); !failure.empty()) {
        const std::string message = "cannot confine the plug-in's process: " + failure +
                                    " (vek runs plug-ins only in a confined child; this "
                                    "needs a Linux kernel with seccomp filters)";
        fail_with(message.c_str());
        _exit(0);
    }
    if (const std::string failure =
            apply_memory_limit(request.memory_limit, request.uncounted_memory);
        !failure.empty()) {
        fail_with(failure.c_str());
        _exit(0);
    }
    if (const std::optional<std::uint64_t> held = memory_limit_already_reached()) {
        // The instance built before the fork is alone beyond the limit: the run reaches
        // it, as a child that built the instance itself would have.
        const std::string message = memory_limit_message(*applied_memory_limit()) +
                                    ": the instance, built before the solve, already takes " +
                                    memory_size_text(*held);
        fail_with(message.c_str());
        std::abort();
    }
    set_allocation_failure_fd(fd);
    try {
        const satisfiability::Challenge& challenge = instance();
        Plugin plugin(request.plugin_path);
        const Counters& words = plugin.counters();
        if (request.fuel && words.fuel_remaining != nullptr) {
            *words.fuel_remaining = *request.fuel;
        }
        const std::int64_t budget = words.fuel_remaining ? *words.fuel_remaining : 0;
        // A plug-in without a fuel word has no budget; its records say none, so that a
        // rerun under any --fuel carries on after them.
        if (words.fuel_remaining != nullptr) {
            send_budget(fd, budget);
        }
        CallResult result =
            call_entry_point(plugin, challenge, request.hyperparameters,
                             [fd](const std::vector<std::uint8_t>& report) {
                                 send_record(fd, ChildTag::report, report.data(), report.size());
                             });
        if (result.error) {
            send_record(fd, ChildTag::error, result.error->data(), result.error->size());
        }
        send_counters(fd, RunCounters{
                              budget,
                              words.fuel_remaining ? *words.fuel_remaining : 0,
                              words.runtime_signature ? *words.runtime_signature : 0,
                              words.curr_memory_usage ? *words.curr_memory_usage : 0,
                              words.total_memory_usage ? *words.total_memory_usage : 0,
                              words.max_memory_usage ? *words.max_memory_usage : 0,
                          });
    } catch (const std::bad_alloc&) {
        if (const auto limit = applied_memory_limit()) {
            // The limit was reached outside the host allocator (building the instance,
            // say): a crash like any other run that reaches it.
            fail_with(memory_limit_message(*limit).c_str());
            std::abort();
        }
        fail_with("the child process ran out of memory");
    } catch (const std::exception& e) {
        fail_with(e.what());
    } catch (const Failure& f) {
        // Building the instance calls challenge code, which raises Failure on input it
        // cannot take (an instance too large for its arrays, say).
        fail_with(f.what);
    } catch (...) {
        fail_with("unknown failure in the child process");
    }
    std::fflush(stdout);
    _exit(0);
}

// The value on the "Runtime signature: N" line of the child's standard output, if any.
std::optional<std::uint64_t> find_signature(const std::string& out) {
    const std::string key = names::exhaustion_line_key;
    const std::size_t at = out.rfind(key);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    return std::strtoull(out.c_str() + at + key.size(), nullptr, 10);
}

} // namespace

RunningSolve::RunningSolve(const RunRequest& request, const InstanceFn& instance,
                           const ChildLimits& limits,
                           std::chrono::steady_clock::duration spent_before)
    : timeout_seconds_(request.timeout_seconds),
      start_(std::chrono::steady_clock::now() - spent_before),
      deadline_(start_ + std::chrono::duration<double>(timeout_seconds_)),
      written_budget_(request.fuel), records_(limits, request.fuel) {
    program_ = static_cast<bool>(request.program);
    memory_limit_ = request.memory_limit;
    // records, output and (when captured) standard error; invalid where there is none.
    Pipe pipes[3];
    const int count = request.capture_error_output ? 3 : 2;
    for (int i = 0; i < count; ++i) {
        start_failure_ = open_pipe(pipes[i]);
        if (!start_failure_.empty()) {
            return;
        }
    }
    const pid_t parent = getpid();
    protect_from_children();
    pid_ = fork_child();
    if (pid_ < 0) {
        start_failure_ = std::string("cannot start a child process: ") + std::strerror(errno);
        return;
    }
    if (pid_ == 0) {
        dup2(pipes[1].write.get(), STDOUT_FILENO);
        if (pipes[2].write.valid()) {
            dup2(pipes[2].write.get(), STDERR_FILENO);
        }
        // Everything but the record pipe is closed here (standard output and error are
        // the copies just made).
        detach_from_parent(pipes[0].write.get(), parent);
        if (request.program) {
            // A program is not confined (it must exec) but is pinned like a plug-in's
            // child, before it starts, so that all of it runs on that CPU.
            if (request.cpu) {
                if (const std::string failure = pin_to_cpu(*request.cpu); !failure.empty()) {
                    const std::string what = "the solve " + failure + " (--pin)";
                    send_record(pipes[0].write.get(), ChildTag::failure, what.data(), what.size());
                    _exit(0);
                }
            }
            request.program(pipes[0].write.get(), request, instance);
            _exit(127); // a program never returns here
        }
        child_main(pipes[0].write.get(), request, instance);
    }
    // Here as well as in the child, so that the group exists whichever runs first.
    setpgid(pid_, pid_);
    exit_fd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    for (int i = 0; i < count; ++i) {
        pipes[i].write.reset();
        // The parent reads only what poll reported, and must never wait on one child.
        const int fd = pipes[i].read.get();
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    records_fd_ = pipes[0].read.release();
    output_fd_ = pipes[1].read.release();
    error_fd_ = pipes[2].read.release();
}

RunningSolve::~RunningSolve() {
    close_pipes();
    if (pid_ > 0) {
        kill_group();
        kill_and_reap(pid_);
    }
    if (exit_fd_ >= 0) {
        close(exit_fd_);
    }
}

void RunningSolve::kill_group() {
    if (kill(-pid_, SIGKILL) != 0) {
        kill(pid_, SIGKILL); // not yet in its group
    }
}

void RunningSolve::child_ended() {
    close(exit_fd_);
    exit_fd_ = -1;
    // The child is a zombie now, so its pid still names the group.
    kill_group();
    // What the child wrote before it ended is all in the pipes' buffers.
    for (int* fd : {&records_fd_, &output_fd_, &error_fd_}) {
        while (*fd >= 0) {
            const int was = *fd;
            read_ready(was);
            if (*fd >= 0 && errno == EAGAIN) {
                close(*fd);
                *fd = -1;
            }
        }
    }
}

void RunningSolve::close_pipes() {
    for (int* fd : {&records_fd_, &output_fd_, &error_fd_}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

void RunningSolve::read_ready(int fd) {
    if (fd >= 0 && fd == exit_fd_) {
        child_ended();
        return;
    }
    int* own = fd == records_fd_  ? &records_fd_
               : fd == output_fd_ ? &output_fd_
               : fd == error_fd_  ? &error_fd_
                                  : nullptr;
    if (own == nullptr || fd < 0) {
        return;
    }
    char buffer[65536];
    errno = 0;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
        const auto size = static_cast<std::size_t>(n);
        if (own == &records_fd_) {
            records_.feed(std::string_view(buffer, size));
            if (records_.malformed()) {
                // Nothing more from this child is believed.
                kill_group();
                close_pipes();
            }
        } else if (own == &output_fd_ && program_) {
            // A program's answer is all of its output (its model lines), up to a bound.
            const std::size_t keep = std::min(size, kept_program_output - output_.size());
            output_.append(buffer, keep);
            output_dropped_ += size - keep;
        } else if (own == &output_fd_) {
            // Only the end matters (the signature line printed at exhaustion); a plug-in
            // printing without end must not grow the parent.
            output_.append(buffer, size);
            if (output_.size() > 2 * kept_error_output) {
                output_.erase(0, output_.size() - kept_error_output);
            }
        } else {
            const std::size_t keep = std::min(size, kept_error_output - error_output_.size());
            error_output_.append(buffer, keep);
            error_output_dropped_ += size - keep;
        }
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        close(fd);
        *own = -1;
    }
}

int RunningSolve::milliseconds_left(std::chrono::steady_clock::time_point now) const {
    if (timeout_seconds_ <= 0) {
        return -1;
    }
    if (now >= deadline_) {
        return 0;
    }
    // One millisecond more, so that the check after the wait finds the deadline passed.
    const double left_ms = std::chrono::duration<double, std::milli>(deadline_ - now).count() + 1;
    return static_cast<int>(std::min(left_ms, static_cast<double>(max_poll_milliseconds)));
}

int RunningSolve::check_deadline(std::chrono::steady_clock::time_point now) {
    if (finished()) {
        return -1;
    }
    const int left = milliseconds_left(now);
    if (left == 0) {
        timed_out_ = true;
        kill_group();
        close_pipes();
        return -1;
    }
    return left;
}

RunResult RunningSolve::finish() {
    RunResult result;
    if (pid_ < 0) {
        result.message = start_failure_;
        result.host_failure = true;
        return result;
    }
    close_pipes();
    // A child that closed its pipes may still run: wait for it until its deadline.
    while (exit_fd_ >= 0 && !timed_out_) {
        const int wait_ms = milliseconds_left(std::chrono::steady_clock::now());
        if (wait_ms == 0) {
            timed_out_ = true;
            break;
        }
        pollfd p{exit_fd_, POLLIN, 0};
        if ((poll(&p, 1, wait_ms) < 0 && errno != EINTR) || p.revents != 0) {
            break;
        }
    }
    kill_group(); // whatever the plug-in started ends with the solve
    rusage usage{};
    const int status = wait_for(pid_, &usage);
    pid_ = -1;
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
    };
    result.user_seconds = seconds(usage.ru_utime);
    result.system_seconds = seconds(usage.ru_stime);
    result.peak_rss_bytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024; // KiB
    result.wall_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    ChildRecords records = records_.take();
    // The budget is the one the parent wrote (the parser held the child's records to it);
    // only a plug-in's load value, which the parent did not choose, comes from the child.
    // Without a budget record the plug-in has no fuel word, and so no budget.
    if (records.fuel_budget) {
        result.fuel_budget = written_budget_.value_or(*records.fuel_budget);
        if (records.counters) {
            records.counters->fuel_budget = *result.fuel_budget;
        }
    }
    result.reports = std::move(records.reports);
    result.error = std::move(records.error);
    result.counters = records.counters;
    result.message = std::move(records.failure);
    result.error_output = std::move(error_output_);
    result.error_output_dropped = error_output_dropped_;
    result.exited = WIFEXITED(status);
    if (program_) {
        result.program = true;
        result.output = std::move(output_);
        result.output_dropped = output_dropped_;
        result.exit_status = result.exited ? WEXITSTATUS(status) : 0;
        result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        const bool answered =
            result.exited &&
            (result.exit_status == 0 || result.exit_status == 10 || result.exit_status == 20);
        if (timed_out_) {
            result.end = ChildEnd::timed_out;
            char limit[64];
            std::snprintf(limit, sizeof limit, "%g", timeout_seconds_);
            result.message = std::string("no answer within the time limit of ") + limit +
                             " s; the solver's process group was killed (raise --timeout to "
                             "allow more)";
        } else if (!result.message.empty() && result.exited) {
            result.end = ChildEnd::failed_to_start; // sent before the program could run
        } else if (answered) {
            result.end = ChildEnd::completed;
        } else {
            result.end = ChildEnd::crashed;
            result.message = result.signal != 0
                                 ? std::string("killed by signal ") + strsignal(result.signal)
                                 : "exited with status " + std::to_string(result.exit_status);
            if (memory_limit_ != 0) {
                // A program that cannot allocate more ends as it sees fit: often so.
                result.message += " (under its memory limit of " + memory_size_text(memory_limit_) +
                                  ", which a program that cannot allocate more often ends at; "
                                  "raise --memory-limit if it did)";
            }
        }
        return result;
    }

    if (!records.malformed.empty()) {
        result.end = ChildEnd::crashed;
        result.message = "malformed report stream: " + records.malformed;
        if (WIFSIGNALED(status)) {
            result.signal = WTERMSIG(status);
        } else {
            result.exit_status = WEXITSTATUS(status);
        }
    } else if (timed_out_ && !result.counters) {
        // (A call that returned, with its counters sent, is complete whatever came after.)
        result.end = ChildEnd::timed_out;
        char limit[64];
        std::snprintf(limit, sizeof limit, "%g", timeout_seconds_);
        result.message = std::string("no result within the time limit of ") + limit +
                         " s; the solve was killed (raise --timeout to allow more)";
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == names::fuel_exhausted_status) {
        result.end = ChildEnd::fuel_exhausted;
        result.exhaustion_signature = find_signature(output_);
    } else if (result.counters && (timed_out_ || (WIFEXITED(status) && WEXITSTATUS(status) == 0))) {
        result.end = ChildEnd::completed;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !result.message.empty()) {
        result.end = ChildEnd::failed_to_start;
    } else {
        result.end = ChildEnd::crashed;
        if (WIFSIGNALED(status)) {
            result.signal = WTERMSIG(status);
            if (result.message.empty()) {
                result.message = std::string("killed by signal ") + strsignal(result.signal);
            }
        } else {
            result.exit_status = WEXITSTATUS(status);
            if (result.message.empty()) {
                result.message = "exited with status " + std::to_string(result.exit_status);
            }
        }
    }
    return result;
}

RunResult run_isolated(const RunRequest& request, const InstanceFn& instance,
                       const ChildLimits& limits,
                       std::chrono::steady_clock::duration spent_before) {
    RunningSolve run(request, instance, limits, spent_before);
    while (!run.finished()) {
        const int wait_ms = run.check_deadline(std::chrono::steady_clock::now());
        if (run.finished()) {
            break;
        }
        pollfd fds[4] = {{run.records_fd(), POLLIN, 0},
                         {run.output_fd(), POLLIN, 0},
                         {run.error_fd(), POLLIN, 0},
                         {run.exit_fd(), POLLIN, 0}};
        if (poll(fds, 4, wait_ms) < 0 && errno != EINTR) {
            break;
        }
        for (const pollfd& p : fds) {
            if (p.fd >= 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                run.read_ready(p.fd);
            }
        }
    }
    return run.finish();
}

} // namespace vek::host
