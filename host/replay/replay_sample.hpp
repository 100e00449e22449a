// Which records vek replay runs again when asked for a sample: K of the N positions,
// drawn by a generator seeded with a number the user gives (or 0), so that the same
// seed on the same records draws the same sample on every machine and every build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vek::host {

// Takes the number of records, the sample size and the seed; returns min(k, n) distinct
// positions below n in increasing order (all of them when k >= n). The draw is a partial
// Fisher-Yates shuffle driven by SplitMix64 from `seed`, with rejection so that every
// position is equally likely: it depends on nothing but the three numbers.
std::vector<std::size_t> sample_positions(std::size_t n, std::size_t k, std::uint64_t seed);

} // namespace vek::host
