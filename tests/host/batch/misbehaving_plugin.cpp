// A plug-in that misbehaves on request, on instance 1 of a batch only (seed byte 0 is the
// index), and solves the others the trivial way (it reports the all-false assignment and
// returns). VEK_MISBEHAVE names the misbehaviour:
//   forged-length  writes, on the child's record pipe, a report tag with the length 2^64 - 5
//   forged-tag     writes a record with a tag that no child sends
//   spew           writes to standard output without end
//   fork           starts a process that sleeps for minutes (its pid goes to the file
//                  VEK_MISBEHAVE_PIDS) and returns at once
//   sleep          sleeps for minutes
//   allocate       asks the host for 64 MiB blocks until it refuses
#include "entry/include/boundary/callbacks.hpp"
#include "entry/include/boundary/entry_point.hpp"
#include "tests/support/baseline_report.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The child's record pipe: the one descriptor above standard error that it keeps open.
int record_fd() {
    for (int fd = 3; fd < 1024; ++fd) {
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
            return fd;
        }
    }
    return -1;
}

void write_bytes(int fd, const void* data, std::size_t size) {
    if (write(fd, data, size) != static_cast<ssize_t>(size)) {
        std::abort();
    }
}

void misbehave(const std::string& how) {
    if (how == "forged-length" || how == "forged-tag") {
        const int fd = record_fd();
        const char tag = how == "forged-length" ? 'R' : '?';
        const std::uint64_t size = how == "forged-length" ? UINT64_MAX - 4 : 0;
        write_bytes(fd, &tag, 1);
        write_bytes(fd, &size, sizeof size);
        write_bytes(fd, "\1\1\1\1", 4);
    } else if (how == "spew") {
        static char block[1 << 16];
        std::memset(block, 'x', sizeof block);
        for (;;) {
            write_bytes(STDOUT_FILENO, block, sizeof block);
        }
    } else if (how == "fork") {
        const pid_t pid = fork();
        if (pid == 0) {
            sleep(300);
            _exit(0);
        }
        if (pid < 0) {
            // The child's confinement forbids new processes: say so, for the test to see.
            std::fprintf(stderr, "fork refused: %s\n", std::strerror(errno));
            return;
        }
        if (const char* pids = std::getenv("VEK_MISBEHAVE_PIDS")) {
            if (std::FILE* f = std::fopen(pids, "a")) {
                std::fprintf(f, "%d\n", static_cast<int>(pid));
                std::fclose(f);
            }
        }
    } else if (how == "sleep") {
        sleep(300);
    } else if (how == "allocate") {
        std::vector<vek::DynArray<std::uint8_t>> kept;
        for (;;) {
            kept.push_back(vek::DynArray<std::uint8_t>::zeroed(std::size_t{64} << 20));
        }
    }
}

} // namespace

extern "C" {

vek::ErrorValue* entry_point(const vek::satisfiability::Challenge* challenge, void* context,
                             const std::uint64_t* operations, const vek::HyperparametersRecord*) {
    if (challenge->seed[0] == 1) {
        if (const char* how = std::getenv("VEK_MISBEHAVE")) {
            misbehave(how);
        }
    }
    vek::test::report_baseline(challenge, context, operations);
    return nullptr;
}

void help() {}

} // extern "C"
