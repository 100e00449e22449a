// FastRng: the Xoshiro256++ generator, its three seeding operations and its draws.
//
// The step and the draws are inline so that hot loops keep the four state words in
// registers. Seeding never leaves all four words zero.
#pragma once

#include "runtime/failure.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace vek::random {

struct FastRng {
    std::uint64_t s0, s1, s2, s3;
};

inline constexpr std::uint64_t rotl64(std::uint64_t x, unsigned k) noexcept {
    return (x << k) | (x >> ((64 - k) & 63));
}

inline constexpr std::uint32_t rotr32(std::uint32_t x, unsigned k) noexcept {
    return (x >> (k & 31)) | (x << ((32 - k) & 31));
}

// One Xoshiro256++ step: returns the output of the state before the update, then advances.
inline std::uint64_t draw_u64(FastRng& rng) noexcept {
    const std::uint64_t output = rotl64(rng.s0 + rng.s3, 23) + rng.s0;
    const std::uint64_t t = rng.s1 << 17;
    rng.s2 ^= rng.s0;
    rng.s3 ^= rng.s1;
    rng.s1 ^= rng.s2;
    rng.s0 ^= rng.s3;
    rng.s2 ^= t;
    rng.s3 = rotl64(rng.s3, 45);
    return output;
}

// One step; the upper 32 bits of its output.
inline std::uint32_t draw_u32(FastRng& rng) noexcept {
    return static_cast<std::uint32_t>(draw_u64(rng) >> 32);
}

// One 32-bit draw; its lowest 8 bits (the other 24 are discarded).
inline std::uint8_t draw_byte(FastRng& rng) noexcept {
    return static_cast<std::uint8_t>(draw_u32(rng));
}

// One 32-bit draw; true when its most significant bit (bit 63 of the step) is set.
inline bool draw_bool(FastRng& rng) noexcept {
    return (draw_u32(rng) >> 31) != 0;
}

// True with probability p: p = 1 draws nothing; otherwise one step, true when the output
// is below p * 2^64 (exact in double precision). p outside [0, 1] or NaN is a failure.
inline bool draw_bernoulli(FastRng& rng, double p) {
    if (p == 1.0) {
        return true;
    }
    if (!(p >= 0.0 && p <= 1.0)) {
        fail("invalid probability");
    }
    const auto threshold = static_cast<std::uint64_t>(p * 18446744073709551616.0);
    return draw_u64(rng) < threshold;
}

// SplitMix64 seeding: state word k-1 is the k-th SplitMix64 output after x.
inline FastRng fast_rng_splitmix(std::uint64_t x) noexcept {
    std::uint64_t s[4];
    for (std::uint64_t k = 1; k <= 4; ++k) {
        std::uint64_t z = x + k * 0x9e3779b97f4a7c15ULL;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        s[k - 1] = z ^ (z >> 31);
    }
    return FastRng{s[0], s[1], s[2], s[3]};
}

inline std::uint64_t load_le64(const std::uint8_t* p) noexcept {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | p[i];
    }
    return v;
}

// The four little-endian words of the bytes; 32 zero bytes fall back to splitmix(0).
inline FastRng fast_rng_from_bytes(const std::array<std::uint8_t, 32>& b) noexcept {
    bool all_zero = true;
    for (std::uint8_t byte : b) {
        all_zero = all_zero && byte == 0;
    }
    if (all_zero) {
        return fast_rng_splitmix(0);
    }
    return FastRng{load_le64(&b[0]), load_le64(&b[8]), load_le64(&b[16]), load_le64(&b[24])};
}

// PCG32 seed expansion of x into 32 bytes, then fast_rng_from_bytes.
inline FastRng fast_rng_from_u64(std::uint64_t x) noexcept {
    std::array<std::uint8_t, 32> bytes{};
    std::uint64_t state = x;
    for (int i = 0; i < 8; ++i) {
        state = state * 0x5851f42d4c957f2dULL + 0xa17654e46fbe17f3ULL;
        const auto xorshifted = static_cast<std::uint32_t>(((state >> 45) ^ (state >> 27)));
        const std::uint32_t out = rotr32(xorshifted, static_cast<unsigned>(state >> 59));
        for (int k = 0; k < 4; ++k) {
            bytes[4 * i + k] = static_cast<std::uint8_t>(out >> (8 * k));
        }
    }
    return fast_rng_from_bytes(bytes);
}

} // namespace vek::random
