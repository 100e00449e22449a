/*
 * Collects facts about the computer from uname, /proc/cpuinfo and the affinity mask, and words
 * them for people. Both public functions share one record, filled on the first request.
 */
#include "host/core/machine.hpp"

#include "host/core/cpu_affinity.hpp"

#include <sched.h>
#include <sys/utsname.h>

#include <fstream>

namespace vek::host {

namespace {

// Takes the first "model name" line alone: "model name\t: X" gives "X". A missing file, or a line
// with nothing after its colon, gives the fallback text.
std::string cpu_model() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0) {
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                const std::size_t start = line.find_first_not_of(" \t", colon + 1);
                if (start != std::string::npos) {
                    return line.substr(start);
                }
            }
            break;
        }
    }
    return "unknown CPU";
}

MachineFacts read_machine() {
    MachineFacts facts;
    utsname names{};
    // If uname fails, host and kernel stay empty and the other facts are still read.
    if (uname(&names) == 0) {
        facts.host = names.nodename;
        facts.kernel = names.release;
    }
    facts.cpu_model = cpu_model();
    // The affinity mask, not the machine: taskset, cpusets and cluster allocations say
    // what a batch may use.
    facts.cpus = static_cast<std::uint32_t>(affinity_cpus().size());
    return facts;
}

} // namespace

const MachineFacts& this_machine() {
    // Initialised once, even with several threads; a later affinity change does not show.
    static const MachineFacts facts = read_machine();
    return facts;
}

std::string machine_description() {
    const MachineFacts& m = this_machine();
    return m.cpu_model + ", " +
           (m.cpus == 0 ? std::string("unknown number of") : std::to_string(m.cpus)) + " cores";
}

} // namespace vek::host
