// What reading one instance may take: the memory the instance it builds may need, and a
// time by which the reading must be done (a pipe nobody writes to, or one that never
// ends, would otherwise hold the reader for ever).
#pragma once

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

} // namespace vek::host
