// seeded_hasher: four 64-bit hash keys derived from an instance seed, for hash tables whose
// layout must not depend on addresses or outside randomness.
#pragma once

#include <array>
#include <cstdint>

namespace vek {

// Takes a 32-byte seed; returns four keys. Key k is the little-endian word of bytes
// 8k..8k+7, XORed with a fixed constant of its own and then byte-reversed.
std::array<std::uint64_t, 4> seeded_hasher(const std::array<std::uint8_t, 32>& seed) noexcept;

} // namespace vek
