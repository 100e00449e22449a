#include "host/batch/runner.hpp"

#include "host/batch/results_record.hpp"
#include "host/errors/errors.hpp"
#include "host/readers/generate_checked.hpp"
#include "host/readers/instance_io.hpp"

#include "host/core/plugin.hpp"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

namespace vek::host {

namespace {

// Each running child is polled on its records, output and standard error pipes.
constexpr std::size_t fds_per_slot = 3;

struct Slot {
    const BatchTask* task = nullptr;
    std::unique_ptr<RunningSolve> run;
};

// Forks the child of one task; the instance is built inside the child, so that a huge
// or malformed instance fails that child alone.
std::unique_ptr<RunningSolve> start_task(const BatchTask& task, const RunRequest& request) {
    // Lives in this frame, which the child keeps while it runs (the child never returns).
    satisfiability::Challenge instance;
    const InstanceFn build = [&]() -> const satisfiability::Challenge& {
        instance = task.generated() ? generate_checked(seed_of_index(*task.index), task.parameters)
                                    : read_instance_file(task.file);
        return instance;
    };
    return std::make_unique<RunningSolve>(request, build);
}

} // namespace

std::optional<std::string> probe_plugin(const std::string& path) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        return std::string("cannot create a pipe: ") + std::strerror(errno);
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        return std::string("cannot start a child process: ") + std::strerror(errno);
    }
    if (pid == 0) {
        close(pipe_fds[0]);
        try {
            Plugin plugin(path);
        } catch (const std::exception& e) {
            const std::string message = e.what();
            [[maybe_unused]] const ssize_t n = write(pipe_fds[1], message.data(), message.size());
        }
        _exit(0);
    }
    close(pipe_fds[1]);
    std::string message;
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0) {
            message.append(buffer, static_cast<std::size_t>(n));
        } else if (errno != EINTR) {
            break;
        }
    }
    close(pipe_fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!message.empty()) {
        return message;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "loading the plug-in " + path + " ended its process abnormally";
    }
    return std::nullopt;
}

void run_batch(const std::vector<BatchTask>& tasks, const RunRequest& request, unsigned jobs,
               const BatchCallbacks& callbacks) {
    jobs = std::max(1u, jobs);
    std::vector<Slot> running;
    std::vector<pollfd> fds;
    std::size_t next = 0;
    auto last_tick = std::chrono::steady_clock::now();
    while (next < tasks.size() || !running.empty()) {
        while (next < tasks.size() && running.size() < jobs) {
            running.push_back({&tasks[next], start_task(tasks[next], request)});
            ++next;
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
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            if (callbacks.on_result) {
                callbacks.on_result(task, result);
            }
            callbacks.on_record(task, make_record(task, result));
        }
        if (callbacks.on_tick && std::chrono::steady_clock::now() - last_tick >=
                                     std::chrono::milliseconds(callbacks.tick_milliseconds)) {
            last_tick = std::chrono::steady_clock::now();
            callbacks.on_tick();
        }
    }
}

} // namespace vek::host
