/*
 * Runs a program found through PATH, with no shell and an empty standard input, and returns its
 * two output streams and exit status once it has ended. Output is collected until both pipes close
 * and only then is the child reaped, so the call blocks for as long as the program or a descendant
 * holds a pipe open.
 */
#include "host/cluster/program_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace vek::host {

ProgramRun run_program(const std::vector<std::string>& argv) {
    ProgramRun run;
    int out[2], err[2];
    if (argv.empty() || pipe2(out, O_CLOEXEC) != 0) {
        return run;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies on 1 and 2 lose the close-on-exec flag, while the original pipe ends keep it and
    // vanish in the child.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write ends, or read would never report end of file and the loop
    // below would not finish.
    close(out[1]);
    close(err[1]);
    if (spawned == 0) {
        // Both pipes are drained together, so that neither can fill and stall the program.
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        std::string* into[2] = {&run.out, &run.err};
        int open_pipes = 2;
        while (open_pipes > 0) {
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                break;
            }
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0) {
                    continue;
                }
                char buffer[4096];
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    into[i]->append(buffer, static_cast<std::size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    // poll skips negative descriptors, so a finished pipe is not reported again
                    // while the other one drains.
                    fds[i].fd = -1;
                    --open_pipes;
                }
            }
        }
        int raw = 0;
        while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
        }
        // posix_spawnp reports a missing program as exit status 127 of the child.
        run.started = !(WIFEXITED(raw) && WEXITSTATUS(raw) == 127 && run.out.empty());
        // A program ended by a signal has no exit code; -1 keeps it distinct from success for
        // callers that test for 0.
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    close(out[0]);
    close(err[0]);
    return run;
}

} // namespace vek::host
