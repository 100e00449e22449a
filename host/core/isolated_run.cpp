#include "host/core/isolated_run.hpp"

#include "entry/include/boundary/names.hpp"
#include "host/core/host_allocator.hpp"
#include "host/core/plugin.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>

namespace vek::host {

namespace {

// Records the child sends, each a tag byte and a length-prefixed payload.
enum Tag : char {
    tag_budget = 'B',   // the budget before the call: one signed word
    tag_report = 'R',   // one assignment
    tag_error = 'E',    // the returned error value's message
    tag_counters = 'C', // the six words of RunCounters after the call
    tag_failure = 'F',  // the child could not start the call: a message
};

void write_all(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            _exit(70); // the parent is gone: nothing left to report to
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void send(int fd, Tag tag, const void* data, std::uint64_t size) {
    write_all(fd, &tag, 1);
    write_all(fd, &size, sizeof size);
    write_all(fd, data, size);
}

// Takes the record pipe and the parent's pid. Leaves the child holding only standard
// input, output and error and the record pipe, so that it can neither write into the
// parent's files (a results file, say) nor keep the parent's locks alive after the parent
// is gone; and has the kernel kill it when the parent dies, so that a killed batch
// leaves no solves running.
void detach_from_parent(int fd, pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
        _exit(70); // the parent died before the request took effect
    }
    if (fd > 3) {
        close_range(3, static_cast<unsigned>(fd) - 1, 0);
    }
    close_range(static_cast<unsigned>(fd) + 1, ~0U, 0);
}

[[noreturn]] void child_main(int fd, const RunRequest& request, const InstanceFn& instance) {
    try {
        const satisfiability::Challenge& challenge = instance();
        Plugin plugin(request.plugin_path);
        const Counters& words = plugin.counters();
        if (request.fuel && words.fuel_remaining != nullptr) {
            *words.fuel_remaining = *request.fuel;
        }
        const std::int64_t budget = words.fuel_remaining ? *words.fuel_remaining : 0;
        send(fd, tag_budget, &budget, sizeof budget);
        allocation_failure_fd = fd;
        CallResult result = call_entry_point(plugin, challenge, request.hyperparameters,
                                             [fd](const std::vector<std::uint8_t>& report) {
                                                 send(fd, tag_report, report.data(), report.size());
                                             });
        if (result.error) {
            send(fd, tag_error, result.error->data(), result.error->size());
        }
        std::int64_t c[6] = {
            budget,
            words.fuel_remaining ? *words.fuel_remaining : 0,
            words.runtime_signature ? static_cast<std::int64_t>(*words.runtime_signature) : 0,
            words.curr_memory_usage ? *words.curr_memory_usage : 0,
            words.total_memory_usage ? *words.total_memory_usage : 0,
            words.max_memory_usage ? *words.max_memory_usage : 0,
        };
        send(fd, tag_counters, c, sizeof c);
    } catch (const std::exception& e) {
        send(fd, tag_failure, e.what(), std::strlen(e.what()));
    } catch (const Failure& f) {
        send(fd, tag_failure, f.what, std::strlen(f.what));
    } catch (...) {
        const char* what = "unknown failure in the child process";
        send(fd, tag_failure, what, std::strlen(what));
    }
    std::fflush(stdout);
    _exit(0);
}

// Parses the records received so far into the result; returns false on a torn record.
void parse_records(const std::string& data, RunResult& result) {
    std::size_t at = 0;
    while (at + 9 <= data.size()) {
        const char tag = data[at];
        std::uint64_t size = 0;
        std::memcpy(&size, data.data() + at + 1, sizeof size);
        if (at + 9 + size > data.size()) {
            break; // the child died in the middle of a record
        }
        const char* payload = data.data() + at + 9;
        switch (tag) {
        case tag_budget:
            result.fuel_budget = 0;
            std::memcpy(&*result.fuel_budget, payload, sizeof(std::int64_t));
            break;
        case tag_report:
            result.reports.emplace_back(payload, payload + size);
            break;
        case tag_error:
            result.error = std::string(payload, size);
            break;
        case tag_counters: {
            std::int64_t c[6];
            std::memcpy(c, payload, sizeof c);
            result.counters =
                RunCounters{c[0], c[1], static_cast<std::uint64_t>(c[2]), c[3], c[4], c[5]};
            break;
        }
        case tag_failure:
            result.message = std::string(payload, size);
            break;
        default:
            break;
        }
        at += 9 + size;
    }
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

int allocation_failure_fd = -1;

void report_refused_allocation(unsigned long long size, unsigned long long align) {
    const std::string message = "the host refused an allocation of " + std::to_string(size) +
                                " bytes (alignment " + std::to_string(align) +
                                "): the instance is too large for this machine's memory";
    if (allocation_failure_fd >= 0) {
        send(allocation_failure_fd, tag_failure, message.data(), message.size());
    }
    std::fprintf(stderr, "vek: %s\n", message.c_str());
}

RunningSolve::RunningSolve(const RunRequest& request, const InstanceFn& instance)
    : timeout_seconds_(request.timeout_seconds), start_(std::chrono::steady_clock::now()),
      deadline_(start_ + std::chrono::duration<double>(timeout_seconds_)) {
    // records, output and (when captured) standard error; -1 where there is no pipe.
    int fds[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    const int pipes = request.capture_error_output ? 3 : 2;
    const auto close_all = [&] {
        for (auto& pair : fds) {
            for (int fd : pair) {
                if (fd >= 0) {
                    close(fd);
                }
            }
        }
    };
    for (int i = 0; i < pipes; ++i) {
        if (pipe(fds[i]) != 0) {
            start_failure_ = std::string("cannot create a pipe: ") + std::strerror(errno);
            close_all();
            return;
        }
    }
    // Buffered output would otherwise be written twice, once by the child.
    std::fflush(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) {
        start_failure_ = std::string("cannot start a child process: ") + std::strerror(errno);
        close_all();
        return;
    }
    if (pid_ == 0) {
        close(fds[0][0]);
        close(fds[1][0]);
        dup2(fds[1][1], STDOUT_FILENO);
        close(fds[1][1]);
        if (fds[2][1] >= 0) {
            close(fds[2][0]);
            dup2(fds[2][1], STDERR_FILENO);
            close(fds[2][1]);
        }
        detach_from_parent(fds[0][1], parent);
        child_main(fds[0][1], request, instance);
    }
    for (int i = 0; i < pipes; ++i) {
        close(fds[i][1]);
        // The parent reads only what poll reported, and must never wait on one child.
        fcntl(fds[i][0], F_SETFL, fcntl(fds[i][0], F_GETFL) | O_NONBLOCK);
    }
    records_fd_ = fds[0][0];
    output_fd_ = fds[1][0];
    error_fd_ = fds[2][0];
}

RunningSolve::~RunningSolve() {
    close_pipes();
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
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
    int* own = fd == records_fd_  ? &records_fd_
               : fd == output_fd_ ? &output_fd_
               : fd == error_fd_  ? &error_fd_
                                  : nullptr;
    if (own == nullptr || fd < 0) {
        return;
    }
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
        const auto size = static_cast<std::size_t>(n);
        if (own == &records_fd_) {
            records_.append(buffer, size);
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

int RunningSolve::check_deadline(std::chrono::steady_clock::time_point now) {
    if (timeout_seconds_ <= 0 || finished()) {
        return -1;
    }
    if (now >= deadline_) {
        timed_out_ = true;
        kill(pid_, SIGKILL);
        close_pipes();
        return -1;
    }
    // One millisecond more, so that the check after the wait finds the deadline passed.
    const double left_ms = std::chrono::duration<double, std::milli>(deadline_ - now).count() + 1;
    return static_cast<int>(std::min(left_ms, static_cast<double>(max_poll_milliseconds)));
}

RunResult RunningSolve::finish() {
    RunResult result;
    if (pid_ < 0) {
        result.message = start_failure_;
        return result;
    }
    close_pipes();
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    result.wall_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    parse_records(records_, result);
    result.error_output = std::move(error_output_);
    result.error_output_dropped = error_output_dropped_;

    if (timed_out_) {
        result.outcome = Outcome::timed_out;
        char limit[64];
        std::snprintf(limit, sizeof limit, "%g", timeout_seconds_);
        result.message = std::string("no result within the time limit of ") + limit +
                         " s; the solve was killed (raise --timeout to allow more)";
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == names::fuel_exhausted_status) {
        result.outcome = Outcome::fuel_exhausted;
        result.exhaustion_signature = find_signature(output_);
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && result.counters) {
        result.outcome = Outcome::completed;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !result.message.empty()) {
        result.outcome = Outcome::failed_to_start;
    } else {
        result.outcome = Outcome::crashed;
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

RunResult run_isolated(const RunRequest& request, const InstanceFn& instance) {
    RunningSolve run(request, instance);
    while (!run.finished()) {
        const int wait_ms = run.check_deadline(std::chrono::steady_clock::now());
        if (run.finished()) {
            break;
        }
        pollfd fds[3] = {{run.records_fd(), POLLIN, 0},
                         {run.output_fd(), POLLIN, 0},
                         {run.error_fd(), POLLIN, 0}};
        if (poll(fds, 3, wait_ms) < 0 && errno != EINTR) {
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
