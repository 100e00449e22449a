/*
 * Reads and sets the caller's affinity through a fixed-size cpu_set_t, reporting failure by an
 * empty list or an error text, not by throwing.
 */
#include "host/core/cpu_affinity.hpp"

#include <sched.h>

#include <cerrno>
#include <cstring>

namespace vek::host {

std::vector<unsigned> affinity_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<unsigned> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return cpus;
    }
    for (unsigned cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            cpus.push_back(cpu);
        }
    }
    return cpus;
}

std::string pin_to_cpu(unsigned cpu) {
    // The set has bits only for 0 to CPU_SETSIZE - 1, so a larger number could not be expressed in
    // it.
    if (cpu >= CPU_SETSIZE) {
        return "cannot run on CPU " + std::to_string(cpu) + ": beyond the CPUs this system numbers";
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) {
        return "cannot run on CPU " + std::to_string(cpu) + ": " + std::strerror(errno);
    }
    return {};
}

} // namespace vek::host
