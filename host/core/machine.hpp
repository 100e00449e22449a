// The machine vek runs on, as records and pages name it: its host name, CPU model, the
// CPUs this process may run on and the kernel.
#pragma once

#include <cstdint>
#include <string>

namespace vek::host {

struct MachineFacts {
    std::string host;       // the host name (uname's nodename)
    std::string cpu_model;  // the first "model name" of /proc/cpuinfo, or "unknown CPU"
    std::uint32_t cpus = 0; // CPUs in this process's affinity mask (0: unknown)
    std::string kernel;     // uname's release, e.g. "6.1.0-18-amd64"
};

// Returns the facts of this machine, read once per process.
const MachineFacts& this_machine();

// Returns e.g. "AMD EPYC 7763 64-Core Processor, 15 cores": the CPU model and the CPUs
// of the affinity mask, for people.
std::string machine_description();

} // namespace vek::host
