// seeded_hasher: each key is its seed word XORed with its constant and byte-reversed.
#include "algorithms/src/seeded_hasher.hpp"

#include <gtest/gtest.h>

#include <set>

namespace vek {
namespace {

TEST(SeededHasher, ZeroSeedGivesTheByteReversedConstants) {
    const auto keys = seeded_hasher({});
    EXPECT_EQ(keys[0], 0xd308a385886a3f24ULL);
    EXPECT_EQ(keys[1], 0x447370032e8a1913ULL);
    EXPECT_EQ(keys[2], 0xd0319f29223809a4ULL);
    EXPECT_EQ(keys[3], 0x896c4eec98fa2e08ULL);
    EXPECT_EQ(std::set<std::uint64_t>(keys.begin(), keys.end()).size(), 4u);
}

// Bytes 0..31 hold 0..31: word k is read little-endian before the XOR, and the result's
// byte order is reversed after it.
TEST(SeededHasher, ReadsLittleEndianWordsAndReversesTheResult) {
    std::array<std::uint8_t, 32> seed{};
    for (int i = 0; i < 32; ++i) {
        seed[i] = static_cast<std::uint8_t>(i);
    }
    const auto keys = seeded_hasher(seed);
    EXPECT_EQ(keys[0], 0xd309a1868c6f3923ULL);
    EXPECT_EQ(keys[1], 0x4c7a7a082287171cULL);
    EXPECT_EQ(keys[2], 0xc0208d3a362d1fb3ULL);
    EXPECT_EQ(keys[3], 0x917554f784e73017ULL);
}

TEST(SeededHasher, EachKeyDependsOnlyOnItsOwnEightBytes) {
    std::array<std::uint8_t, 32> seed{};
    const auto base = seeded_hasher(seed);
    seed[17] = 0x80;
    const auto changed = seeded_hasher(seed);
    EXPECT_EQ(changed[0], base[0]);
    EXPECT_EQ(changed[1], base[1]);
    EXPECT_EQ(changed[2], base[2] ^ (std::uint64_t{0x80} << 48));
    EXPECT_EQ(changed[3], base[3]);
}

} // namespace
} // namespace vek
