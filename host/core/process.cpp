/*
 * Owns pipe descriptors through Fd, and starts, awaits and kills child processes.
 */
#include "host/core/process.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vek::host {

Fd& Fd::operator=(Fd&& other) noexcept {
    // Without this test, self-assignment would close the descriptor and keep -1.
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

int Fd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void Fd::reset() {
    if (fd_ >= 0) {
        close(fd_);
        // Marking it closed prevents a second close, which could hit an unrelated file that had
        // since received the same number.
        fd_ = -1;
    }
}

std::string open_pipe(Pipe& pipe) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return std::string("cannot create a pipe: ") + std::strerror(errno);
    }
    pipe.read = Fd(fds[0]);
    pipe.write = Fd(fds[1]);
    return {};
}

pid_t fork_child() {
    std::fflush(nullptr);
    return fork();
}

int wait_for(pid_t pid, rusage* usage) {
    int status = 0;
    while (wait4(pid, &status, 0, usage) < 0) {
        if (errno != EINTR) {
            return 0;
        }
    }
    return status;
}

void kill_and_reap(pid_t pid) {
    kill(pid, SIGKILL);
    wait_for(pid);
}

} // namespace vek::host
