// What reading one instance may take: the memory the instance it builds may need, and a
// time by which the reading must be done (a pipe nobody writes to, or one that never
// ends, would otherwise hold the reader for ever); and what passing that time throws.
#pragma once

#include "host/errors/errors.hpp"

#include <chrono>
#include <cstdint>
#include <optional>

namespace vek::host {

struct ReadLimits {
    // The bytes the instance may take (0: the machine's physical memory). A header that
    // declares more, or a JSON text too large to parse within it, is refused.
    std::uint64_t memory = 0;
    // When reading must be done; none: no time limit.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // The limit the deadline comes from, in seconds, for messages.
    double timeout_seconds = 0;
};

// A read that did not come to the end of its file by the deadline of its limits (a pipe
// whose writer is slow, that no process ever writes, or a small file that decodes for
// minutes). An input error of its own, so that a batch records the time-out as one.
class ReadTimedOut : public InputError {
public:
    using InputError::InputError;
};

// Takes a solve's memory limit in bytes (0: none), its time limit in seconds (0: none) and
// when its time began; returns the limits of reading its instance within them: the
// deadline is the time limit after that start.
ReadLimits read_limits_for(std::uint64_t memory_limit, double timeout_seconds,
                           std::chrono::steady_clock::time_point start);

} // namespace vek::host
