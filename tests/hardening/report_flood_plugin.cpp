// A plug-in that floods its parent with reports, as VEK_FLOOD asks:
//   many   reports the all-false assignment 20,000 times
//   long   writes on the child's record pipe one report record of 10^9 bytes, whatever
//          the instance's variable count, until the parent stops reading
// Without VEK_FLOOD it reports the all-false assignment once.
#include "entry/include/boundary/callbacks.hpp"
#include "entry/include/boundary/entry_point.hpp"
#include "tests/support/baseline_report.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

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

// Writes what it can; the parent closing the pipe ends the child.
void write_or_exit(int fd, const void* data, std::size_t size) {
    if (write(fd, data, size) != static_cast<ssize_t>(size)) {
        _exit(0);
    }
}

void long_report() {
    const int fd = record_fd();
    const char tag = 'R';
    const std::uint64_t size = 1'000'000'000;
    write_or_exit(fd, &tag, 1);
    write_or_exit(fd, &size, sizeof size);
    static char block[1 << 16];
    for (std::uint64_t sent = 0; sent < size; sent += sizeof block) {
        write_or_exit(fd, block, sizeof block);
    }
}

} // namespace

extern "C" {

vek::ErrorValue* entry_point(const vek::satisfiability::Challenge* challenge, void* context,
                             const std::uint64_t* operations, const vek::HyperparametersRecord*) {
    const char* how = std::getenv("VEK_FLOOD");
    const std::string flood = how != nullptr ? how : "";
    if (flood == "long") {
        long_report();
    }
    const int reports = flood == "many" ? 20'000 : 1;
    for (int i = 0; i < reports; ++i) {
        vek::test::report_baseline(challenge, context, operations);
    }
    return nullptr;
}

void help() {}

} // extern "C"
