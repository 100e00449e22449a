// UniformIntSampler: uniform signed 32-bit integers in a half-open range, by the
// multiply-and-reject rule on 32-bit draws.
//
// Inline and generic over the generator, so that a fill loop over a FastRng keeps the
// state words and the sampler's three constants in registers.
#pragma once

#include "runtime/failure.hpp"

#include <cstdint>

namespace vek::random {

struct UniformIntSampler {
    std::int32_t low;
    std::uint32_t range; // high - low modulo 2^32, between 1 and 2^32 - 1
    std::uint32_t zone;  // largest accepted low half of x * range

    // Takes low < high (signed); otherwise an "invalid range" failure. Draws nothing.
    UniformIntSampler(std::int32_t low_, std::int32_t high) : low(low_) {
        if (!(low_ < high)) {
            fail("invalid range");
        }
        range = static_cast<std::uint32_t>(high) - static_cast<std::uint32_t>(low_);
        // (2^32 - range) mod range, computed in 64 bits since 2^32 does not fit in 32.
        const auto reject = static_cast<std::uint32_t>(((std::uint64_t{1} << 32) - range) % range);
        zone = UINT32_MAX - reject;
    }
};

// Takes a sampler and a generator with draw_u32; draws until x * range has its low 32
// bits within the zone and returns low + the high 32 bits (wrapping in 32 bits).
template <class Rng>
inline std::int32_t draw_uniform(const UniformIntSampler& sampler, Rng& rng) {
    for (;;) {
        const std::uint64_t m = std::uint64_t{draw_u32(rng)} * sampler.range;
        if (static_cast<std::uint32_t>(m) <= sampler.zone) {
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(sampler.low) +
                                             static_cast<std::uint32_t>(m >> 32));
        }
    }
}

} // namespace vek::random
