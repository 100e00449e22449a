#include "host/readers/read_limits.hpp"

#include <algorithm>
#include <cassert>

namespace vek::host {

ReadLimits read_limits_for(std::uint64_t memory_limit, double timeout_seconds,
                           std::chrono::steady_clock::time_point start) {
    assert(timeout_seconds >= 0);
    ReadLimits limits;
    limits.memory = memory_limit;
    if (timeout_seconds > 0) {
        limits.timeout_seconds = timeout_seconds;
        // Beyond 10^9 s (some 30 years) a limit is no limit, and the sum cannot overflow.
        limits.deadline =
            start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(std::min(timeout_seconds, 1e9)));
    }
    return limits;
}

} // namespace vek::host
