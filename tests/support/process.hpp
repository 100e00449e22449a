// The tests' one process runner: fork a child (that runs a program, or a piece of the test
// itself), capture its standard output and standard error through pipes, wait for it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vek::test {

struct ProcessRun {
    bool exited = false; // false when a signal ended the child
    int status = -1;     // the exit status when exited, else -1
    int signal = 0;      // the signal that ended it, else 0
    std::string out;     // standard output (with standard error when they were joined)
    std::string err;     // standard error
};

struct ProcessOptions {
    std::filesystem::path dir;                           // empty: the test's own
    std::optional<std::vector<std::string>> environment; // NAME=VALUE words; none: inherited
    bool join_err = false; // standard error goes where standard output goes
};

// A started child and the read ends of its output pipes.
struct StartedProcess {
    pid_t pid = -1;
    int out_fd = -1;
    int err_fd = -1;
};

// Takes a readable descriptor; returns everything read from it up to end of file. An
// interrupted read is retried; any other read error throws std::runtime_error naming it.
inline std::string read_to_end(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return text;
        } else if (errno != EINTR) {
            throw std::runtime_error(std::string("read failed: ") + std::strerror(errno));
        }
    }
}

// Takes what the child does (it never returns: `in_child` ends with exec or _exit);
// forks with standard output and error on pipes. Throws std::runtime_error when the pipes
// or the fork cannot be made.
inline StartedProcess start_child(const std::function<void()>& in_child, bool join_err) {
    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0) {
        throw std::runtime_error(std::string("pipe failed: ") + std::strerror(errno));
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
    }
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(join_err ? out[1] : err[1], STDERR_FILENO);
        for (const int fd : {out[0], out[1], err[0], err[1]}) {
            close(fd);
        }
        in_child();
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    return {pid, out[0], err[0]};
}

// Takes the program's words (the first is its path) and the options; starts it.
inline StartedProcess start_program(const std::vector<std::string>& words,
                                    const ProcessOptions& options = {}) {
    std::vector<std::string> argument_words = words;
    std::vector<char*> argv;
    for (std::string& w : argument_words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment_words =
        options.environment.value_or(std::vector<std::string>{});
    std::vector<char*> envp;
    for (std::string& w : environment_words) {
        envp.push_back(w.data());
    }
    envp.push_back(nullptr);
    return start_child(
        [&] {
            if (!options.dir.empty() && chdir(options.dir.c_str()) != 0) {
                std::perror(options.dir.c_str());
                _exit(127);
            }
            if (options.environment) {
                execve(argv[0], argv.data(), envp.data());
            } else {
                execv(argv[0], argv.data());
            }
            std::perror(argv[0]);
            _exit(127);
        },
        options.join_err);
}

// Takes a started child; reads both pipes while it runs and returns once it has ended.
// Once the child itself has ended, what it wrote is read and the pipes are closed even if
// a process it left behind still holds them.
inline ProcessRun wait_process(StartedProcess& started) {
    ProcessRun run;
    std::string* const texts[2] = {&run.out, &run.err};
    int fds[2] = {started.out_fd, started.err_fd};
    int raw = 0;
    bool reaped = false;
    while (fds[0] >= 0 || fds[1] >= 0) {
        if (!reaped && waitpid(started.pid, &raw, WNOHANG) == started.pid) {
            reaped = true;
        }
        pollfd polled[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        const int ready = poll(polled, 2, reaped ? 0 : 20);
        if (ready < 0 && errno != EINTR) {
            throw std::runtime_error(std::string("poll failed: ") + std::strerror(errno));
        }
        if (ready == 0 && reaped) {
            break; // the child has ended and nothing more is waiting in the pipes
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k] < 0 || (polled[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = read(fds[k], buffer, sizeof buffer);
            if (n > 0) {
                texts[k]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[k]);
                fds[k] = -1;
            }
        }
    }
    for (const int fd : fds) {
        if (fd >= 0) {
            close(fd);
        }
    }
    if (!reaped) {
        while (waitpid(started.pid, &raw, 0) < 0 && errno == EINTR) {
        }
    }
    started = {};
    run.exited = WIFEXITED(raw);
    run.status = run.exited ? WEXITSTATUS(raw) : -1;
    run.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
    return run;
}

// Runs the program to its end.
inline ProcessRun run_program(const std::vector<std::string>& words,
                              const ProcessOptions& options = {}) {
    StartedProcess started = start_program(words, options);
    return wait_process(started);
}

// Takes a shell command (paths the test made itself, no user input); runs it with /bin/sh,
// its standard error joined to its standard output.
inline ProcessRun run_shell(const std::string& command) {
    ProcessOptions options;
    options.join_err = true;
    return run_program({"/bin/sh", "-c", command}, options);
}

// Takes a piece of the test; runs it in a forked child, so that a budget can end the
// process and every run starts from a freshly loaded library. When the body returns, its
// text is written to standard output and the child exits with status 0; when it throws,
// the child exits with status 3.
inline ProcessRun run_in_child(const std::function<std::string()>& body) {
    StartedProcess started = start_child(
        [&] {
            try {
                const std::string result = body();
                std::fputs(result.c_str(), stdout);
                std::fflush(stdout);
            } catch (...) {
                std::fflush(stdout);
                _exit(3);
            }
            _exit(0);
        },
        false);
    return wait_process(started);
}

// Takes a file path; returns its SHA-256 in hex as the system's sha256sum computes it,
// apart from vek's own hashing.
inline std::string sha256sum(const std::string& path) {
    const ProcessRun run = run_program({"/usr/bin/sha256sum", path});
    return run.status == 0 ? run.out.substr(0, run.out.find(' ')) : "";
}

// True once the process is gone or a zombie (dead, waiting for whoever adopted it to reap
// it). A SIGKILL takes effect shortly after it is sent, so this waits a few seconds at most.
inline bool process_ended(pid_t pid) {
    for (int tries = 0; tries < 100; ++tries) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) {
            return true;
        }
        const std::size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') {
            return true;
        }
        usleep(50'000);
    }
    return false;
}

} // namespace vek::test
