// The CPUs this process may run on (its affinity mask, which taskset, cgroup cpusets and
// cluster schedulers narrow), and keeping a child on one of them.
#pragma once

#include <string>
#include <vector>

namespace vek::host {

// The CPUs of this process's affinity mask, in ascending order; empty when the mask
// cannot be read.
std::vector<unsigned> affinity_cpus();

// Takes a CPU; restricts the calling process to it. Returns what went wrong (the CPU is
// not in the mask, say), or an empty text.
std::string pin_to_cpu(unsigned cpu);

} // namespace vek::host
