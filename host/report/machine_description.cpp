/*
 * Builds a one-line description of the processor from the first "model name" line of /proc/cpuinfo
 * and the thread count of the standard library.
 */
#include "host/report/machine_description.hpp"

#include <fstream>
#include <thread>

namespace vek::host {

std::string machine_description() {
    std::string model = "unknown CPU";
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    // If the file cannot be opened the loop does not run, and "unknown CPU" stands.
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0) {
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                const std::size_t start = line.find_first_not_of(" \t", colon + 1);
                if (start != std::string::npos) {
                    model = line.substr(start);
                }
            }
            break;
        }
    }
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency() returns 0 when the count is not known.
    return model + ", " + (cores == 0 ? std::string("unknown number of") : std::to_string(cores)) +
           " cores";
}

} // namespace vek::host
