// A plug-in that writes to standard error as a chatty solver does: a first line naming
// its instance, then detail lines written in pieces (so that children sharing one
// terminal would mix them mid-line), and for instance index 2 far more than the parent
// keeps. It reports the all-false assignment and returns no error. When
// VEK_NOISY_SLEEP_MS is set it sleeps that long first, to keep a batch running; when
// VEK_NOISY_SILENT is set it writes nothing (a slow solver for the progress display).
#include "entry/include/boundary/callbacks.hpp"
#include "entry/include/boundary/entry_point.hpp"
#include "tests/support/baseline_report.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool silent = false;

void say(const std::string& text) {
    if (silent) {
        return;
    }
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = write(STDERR_FILENO, p, left);
        if (n <= 0) {
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

} // namespace

extern "C" {

vek::ErrorValue* entry_point(const vek::satisfiability::Challenge* challenge, void* context,
                             const std::uint64_t* operations, const vek::HyperparametersRecord*) {
    if (const char* sleep_ms = std::getenv("VEK_NOISY_SLEEP_MS")) {
        usleep(static_cast<useconds_t>(std::atoi(sleep_ms)) * 1000);
    }
    silent = std::getenv("VEK_NOISY_SILENT") != nullptr;
    const int index = challenge->seed[0];
    const std::string name = "instance " + std::to_string(index);
    say("noisy: " + name + " of " + std::to_string(challenge->num_variables) + " variables\n");
    for (int k = 0; k < 5; ++k) {
        say("detail " + std::to_string(k) + " of ");
        usleep(1000);
        say(name + "\n");
    }
    if (index == 2) {
        say(std::string(200000, 'x'));
    }
    vek::test::report_baseline(challenge, context, operations);
    return nullptr;
}

void help() {}

} // extern "C"
