#include "algorithms/src/seeded_hasher.hpp"

namespace vek {

namespace {

// Fixed, distinct constants with dense, unrelated bit patterns, so that an all-zero or
// repetitive seed still gives four different, well-mixed keys.
constexpr std::array<std::uint64_t, 4> key_constants = {
    0x243f6a8885a308d3ULL,
    0x13198a2e03707344ULL,
    0xa4093822299f31d0ULL,
    0x082efa98ec4e6c89ULL,
};

} // namespace

std::array<std::uint64_t, 4> seeded_hasher(const std::array<std::uint8_t, 32>& seed) noexcept {
    std::array<std::uint64_t, 4> keys{};
    for (int k = 0; k < 4; ++k) {
        std::uint64_t word = 0;
        for (int i = 7; i >= 0; --i) {
            word = (word << 8) | seed[8 * k + i];
        }
        keys[k] = __builtin_bswap64(word ^ key_constants[k]);
    }
    return keys;
}

} // namespace vek
