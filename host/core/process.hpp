// Starting and waiting for child processes: pipes that close themselves, a fork that
// does not write the parent's buffered output twice, and a wait that survives signals.
// Every place that runs a child (a solve, a plug-in probe, a plot) goes through here.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>

namespace vek::host {

// One owned file descriptor, closed when it goes out of scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Gives up ownership; returns the descriptor (-1 when there was none).
    int release();
    // Closes the descriptor, if any.
    void reset();

private:
    int fd_ = -1;
};

// Both ends of one pipe.
struct Pipe {
    Fd read;
    Fd write;
};

// Takes the pipe to fill; opens it. Returns an empty text, or what went wrong.
std::string open_pipe(Pipe& pipe);

// Flushes every stdio stream (the child would otherwise write the parent's buffered
// output a second time) and forks. Returns fork's result: the child's pid in the parent,
// 0 in the child, -1 with errno set when no child could be started.
pid_t fork_child();

// Takes a child's pid and where to put its resource usage (null: not wanted); waits for
// it to end, retrying when a signal interrupts the wait. Returns its wait status (0 when
// it cannot be waited for, the usage then untouched).
int wait_for(pid_t pid, rusage* usage = nullptr);

// Takes a child's pid; kills it and waits for it, so that it leaves no zombie behind.
void kill_and_reap(pid_t pid);

} // namespace vek::host
