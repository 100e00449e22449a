// A plug-in that writes the CPUs it may run on to standard error as its first line,
// "affinity: 3" or "affinity: 0,1", so that a batch's record shows where its solve
// really ran; it reports the all-false assignment and returns no error.
#include "entry/include/boundary/callbacks.hpp"
#include "entry/include/boundary/entry_point.hpp"
#include "tests/support/baseline_report.hpp"

#include <sched.h>

#include <cstdio>
#include <string>

extern "C" {

vek::ErrorValue* entry_point(const vek::satisfiability::Challenge* challenge, void* context,
                             const std::uint64_t* operations, const vek::HyperparametersRecord*) {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::string line = "affinity:";
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const char* separator = " ";
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set)) {
                line += separator + std::to_string(cpu);
                separator = ",";
            }
        }
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    vek::test::report_baseline(challenge, context, operations);
    return nullptr;
}

void help() {}

} // extern "C"
