// The machine vek runs on, for people: its CPU model and how many cores it has.
#pragma once

#include <string>

namespace vek::host {

// Returns e.g. "AMD EPYC 7763 64-Core Processor, 15 cores": the first "model name" of
// /proc/cpuinfo ("unknown CPU" when there is none) and the cores this process may use.
std::string machine_description();

} // namespace vek::host
