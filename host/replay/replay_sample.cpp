/*
 * Draws k distinct positions out of n by shuffling just the first k slots of the list 0 to n-1,
 * then sorts them so that the records keep their order.
 */
#include "host/replay/replay_sample.hpp"

#include <algorithm>
#include <cassert>
#include <numeric>

namespace vek::host {

namespace {

class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // A number below `bound` (> 0), each equally likely: draws past the last whole
    // multiple of the bound are drawn again.
    std::uint64_t below(std::uint64_t bound) {
        assert(bound > 0);
        // A multiple of the bound, so each remainder has equally many draws below it: for bound 10
        // it is 18446744073709551610, and the six values from there up are redrawn.
        const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
        std::uint64_t x = next();
        while (x >= limit) {
            x = next();
        }
        return x % bound;
    }

private:
    std::uint64_t state_;
};

} // namespace

std::vector<std::size_t> sample_positions(std::size_t n, std::size_t k, std::uint64_t seed) {
    std::vector<std::size_t> positions(n);
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    if (k >= n) {
        return positions;
    }
    SplitMix64 random(seed);
    for (std::size_t i = 0; i < k; ++i) {
        // Slot i swaps with itself or a later slot, so settled slots stay put; k < n keeps the
        // bound at 2 or more.
        const std::size_t j = i + static_cast<std::size_t>(random.below(n - i));
        std::swap(positions[i], positions[j]);
    }
    positions.resize(k);
    std::sort(positions.begin(), positions.end());
    return positions;
}

} // namespace vek::host
