// A plug-in whose load-time code writes a marker line to standard output and standard
// error, and with VEK_LOUD_LOAD_CRASH set crashes while loading. A batch must never load
// it in its own process: the marker may come only from children, whose output the batch
// keeps out of its own. It reports the all-false assignment and returns no error.
#include "entry/include/boundary/callbacks.hpp"
#include "entry/include/boundary/entry_point.hpp"
#include "tests/support/baseline_report.hpp"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

__attribute__((constructor)) void announce_load() {
    const char marker[] = "loud-load-marker\n";
    [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, marker, std::strlen(marker));
    n = write(STDERR_FILENO, marker, std::strlen(marker));
    if (std::getenv("VEK_LOUD_LOAD_CRASH") != nullptr) {
        raise(SIGSEGV);
    }
}

} // namespace

extern "C" {

vek::ErrorValue* entry_point(const vek::satisfiability::Challenge* challenge, void* context,
                             const std::uint64_t* operations, const vek::HyperparametersRecord*) {
    vek::test::report_baseline(challenge, context, operations);
    return nullptr;
}

void help() {}

} // extern "C"
