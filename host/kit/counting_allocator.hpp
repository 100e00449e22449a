// The allocator entry points of the boundary checker (plugin_check.cpp): every block
// handed out is remembered with its size and alignment, so that a check can see what a
// call took and gave back, and a release that names another size, another alignment or
// no block at all is counted as a fault instead of freeing memory it does not own.
#pragma once

#include <cstdint>

namespace vek::host::kit {

struct AllocatorCounts {
    std::uint64_t live_blocks = 0;
    std::int64_t live_bytes = 0;
    // Bytes allocated, and added by growing reallocations, as the memory counters count.
    std::int64_t total_bytes = 0;
    std::uint64_t bad_releases = 0;
};

AllocatorCounts allocator_counts();

} // namespace vek::host::kit
