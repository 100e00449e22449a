// Live and peak byte counts of the benchmarks' host allocator.
#pragma once

#include <cstdint>

namespace vek::bench {

std::uint64_t host_live_bytes();
std::uint64_t host_peak_bytes();
// Makes the peak start again from the current live count.
void reset_host_peak();

} // namespace vek::bench
