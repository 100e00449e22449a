/*
 * Forks the test process and carries the body's text back to the parent through a pipe. The child
 * never returns to the caller, and the parent drains the pipe before it waits, since a child
 * blocked on a full pipe could not exit. Words cross between the processes as decimal text,
 * written by encode and parsed by decode.
 */
#include "tests/runtime/child_process.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace vek::test {

ChildOutcome run_in_child(const std::function<std::string()>& body) {
    int channel[2];
    if (pipe(channel) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Text still buffered at the fork would be copied into the child and written again, into the
    // pipe.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        close(channel[0]);
        dup2(channel[1], STDOUT_FILENO);
        close(channel[1]);
        try {
            const std::string result = body();
            std::fputs(result.c_str(), stdout);
            std::fflush(stdout);
        } catch (...) {
            std::fflush(stdout);
            _exit(3);
        }
        // Skips the exit handlers and static destructors inherited from the parent.
        _exit(0);
    }
    // While the parent holds a write end, the read below cannot reach end of file.
    close(channel[1]);
    ChildOutcome outcome;
    // Held back so that the child is reaped before the error is thrown.
    std::string read_error;
    try {
        outcome.output = read_to_end(channel[0]);
    } catch (const std::runtime_error& e) {
        read_error = e.what();
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!read_error.empty()) {
        throw std::runtime_error("reading the child's output: " + read_error);
    }
    outcome.exited = WIFEXITED(status);
    outcome.status = outcome.exited ? WEXITSTATUS(status) : -1;
    return outcome;
}

std::string read_to_end(int fd) {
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

std::string encode(const std::vector<std::uint64_t>& words) {
    std::ostringstream out;
    for (const std::uint64_t word : words) {
        out << word << ' ';
    }
    return out.str();
}

// Stops at the first token that is not a number: "5 7 x" gives 5 and 7.
std::vector<std::uint64_t> decode(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::uint64_t> words;
    for (std::uint64_t word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

} // namespace vek::test
