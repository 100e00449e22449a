// The seeded random streams: reference outputs of every generator and seeding, the
// sampling rules and how many raw outputs each draw consumes.
#include "challenges/random/cipher_rng.hpp"
#include "challenges/random/fast_rng.hpp"
#include "challenges/random/uniform_int_sampler.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace vek::random {
namespace {

using Bytes = std::array<std::uint8_t, 32>;

// Equal words mean equal future outputs, so comparing states after a draw also shows how many
// steps that draw took.
bool same_state(const FastRng& a, const FastRng& b) {
    return a.s0 == b.s0 && a.s1 == b.s1 && a.s2 == b.s2 && a.s3 == b.s3;
}

TEST(FastRng, FromU64ZeroExpandsToReferenceStateAndDraws) {
    // The same state as bytes, each word little-endian: ec f2 73 f9 81 b5 cd 45 is s0 =
    // 0x45cdb581f973f2ec.
    const Bytes expected_bytes = {0xec, 0xf2, 0x73, 0xf9, 0x81, 0xb5, 0xcd, 0x45, 0x87, 0xf0, 0x46,
                                  0x73, 0x06, 0xad, 0x6c, 0xad, 0xd0, 0xd0, 0xa3, 0xe3, 0x33, 0x17,
                                  0xe7, 0x67, 0xf2, 0x9b, 0xea, 0x72, 0xd7, 0x8a, 0x7d, 0xfe};
    FastRng rng = fast_rng_from_u64(0);
    EXPECT_EQ(rng.s0, 0x45cdb581f973f2ecULL);
    EXPECT_EQ(rng.s1, 0xad6cad067346f087ULL);
    EXPECT_EQ(rng.s2, 0x67e71733e3a3d0d0ULL);
    EXPECT_EQ(rng.s3, 0xfe7d8ad772ea9bf2ULL);
    // Must precede the draws below, which advance rng away from its seeded state.
    EXPECT_TRUE(same_state(rng, fast_rng_from_bytes(expected_bytes)));
    EXPECT_EQ(draw_u64(rng), 0x7283e4c96896188cULL);
    EXPECT_EQ(draw_u64(rng), 0x706b7f2de031bf37ULL);
    EXPECT_EQ(draw_u64(rng), 0xfad96ea1180d0e12ULL);
}

TEST(FastRng, SplitMixZeroAndAllZeroBytesFallback) {
    const FastRng split = fast_rng_splitmix(0);
    EXPECT_EQ(split.s0, 0xe220a8397b1dcdafULL);
    EXPECT_EQ(split.s1, 0x6e789e6aa1b965f4ULL);
    EXPECT_EQ(split.s2, 0x06c45d188009454fULL);
    EXPECT_EQ(split.s3, 0xf88bb8a8724c81ecULL);
    // 32 zero bytes are not used as the state directly; they are replaced by the state that
    // fast_rng_splitmix(0) gives.
    EXPECT_TRUE(same_state(fast_rng_from_bytes(Bytes{}), split));
}

TEST(FastRng, FromBytesReadsFourLittleEndianWords) {
    Bytes bytes{};
    for (int i = 0; i < 32; ++i) {
        // All 32 bytes differ, so a swapped word or a reversed byte order changes at least one of
        // the expected values.
        bytes[i] = static_cast<std::uint8_t>(i + 1);
    }
    const FastRng rng = fast_rng_from_bytes(bytes);
    EXPECT_EQ(rng.s0, 0x0807060504030201ULL);
    EXPECT_EQ(rng.s1, 0x100f0e0d0c0b0a09ULL);
    EXPECT_EQ(rng.s2, 0x1817161514131211ULL);
    EXPECT_EQ(rng.s3, 0x201f1e1d1c1b1a19ULL);
}

// Each narrow draw is one step of the generator, read from the bits the rule names.
TEST(FastRng, NarrowDrawsTakeOneStepEach) {
    FastRng reference = fast_rng_from_u64(7);
    // Both copies start equal. The reference takes one full step per round while rng makes one
    // narrow draw, so they stay equal only if that draw costs exactly one step.
    FastRng rng = reference;
    for (int i = 0; i < 64; ++i) {
        const std::uint64_t out = draw_u64(reference);
        // An output of 0x7283e4c96896188c would give the 32-bit value 0x7283e4c9, the byte 0xc9
        // (bits 32 to 39) and the bool false (bit 63 is 0).
        switch (i % 3) {
        case 0:
            EXPECT_EQ(draw_u32(rng), static_cast<std::uint32_t>(out >> 32));
            break;
        case 1:
            EXPECT_EQ(draw_byte(rng), static_cast<std::uint8_t>(out >> 32));
            break;
        default:
            EXPECT_EQ(draw_bool(rng), (out >> 63) != 0);
            break;
        }
        ASSERT_TRUE(same_state(rng, reference));
    }
}

TEST(FastRng, BernoulliConsumptionAndThreshold) {
    FastRng rng = fast_rng_from_u64(0);
    const FastRng start = rng;
    EXPECT_TRUE(draw_bernoulli(rng, 1.0));
    // Callers that count draws must treat p = 1 apart: it returns true without a step, while p = 0
    // below takes one.
    EXPECT_TRUE(same_state(rng, start)) << "p = 1 draws nothing";

    EXPECT_FALSE(draw_bernoulli(rng, 0.0));
    FastRng one_step = start;
    draw_u64(one_step);
    EXPECT_TRUE(same_state(rng, one_step)) << "p = 0 still takes one step";

    // p = 0.5 is true exactly when bit 63 of the step is 0.
    FastRng reference = rng;
    for (int i = 0; i < 32; ++i) {
        // The threshold for 0.5 is 2^63, and a draw is true when the output lies below it. The two
        // generators are separate objects, so the order in which the arguments are evaluated does
        // not matter.
        EXPECT_EQ(draw_bernoulli(rng, 0.5), (draw_u64(reference) >> 63) == 0);
    }
    // The largest double below 1 gives the threshold 2^64 - 2^11: only outputs at or
    // above it are false, so the reference draws come out true.
    const double below_one = std::nextafter(1.0, 0.0);
    reference = rng;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(draw_bernoulli(rng, below_one), draw_u64(reference) < 0xfffffffffffff800ULL);
    }
}

TEST(FastRng, BernoulliRejectsInvalidProbabilitiesWithoutDrawing) {
    // NaN is listed because every ordered comparison with it is false: a test written as p < 0 or
    // p > 1 would let it through.
    for (double p : {1.5, -0.25, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()}) {
        FastRng rng = fast_rng_from_u64(3);
        const FastRng start = rng;
        try {
            draw_bernoulli(rng, p);
            ADD_FAILURE() << "p = " << p << " was accepted";
        } catch (const Failure& failure) {
            EXPECT_STREQ(failure.what, "invalid probability");
        }
        // The probability has to be checked before the generator steps, so a caller that catches
        // the failure can go on with an unshifted stream.
        EXPECT_TRUE(same_state(rng, start));
    }
}

TEST(CipherRng, ZeroKeyKeystreamWords) {
    CipherRng rng = cipher_rng_from_bytes(Bytes{});
    // Index 64 is one past the end of the 64-word buffer: a fresh generator holds no output, and
    // its first draw fills the buffer.
    EXPECT_EQ(rng.index, 64u);
    EXPECT_EQ(draw_u32(rng), 0x6a9af49bu);
    EXPECT_EQ(draw_u32(rng), 0x53f95507u);
    EXPECT_EQ(draw_u32(rng), 0x12ce1f81u);
    EXPECT_EQ(draw_u32(rng), 0xd583265fu);
    // Four draws, yet the counter stands at 4 because one refill produces four blocks of 16 words;
    // it counts blocks generated, not words drawn.
    EXPECT_EQ(rng.counter, 4u);
}

// The 65th draw refills the buffer with blocks 4..7 and returns word 0 of block 4.
TEST(CipherRng, SixtyFifthDrawIsWordZeroOfBlockFour) {
    CipherRng rng = cipher_rng_from_bytes(Bytes{});
    std::vector<std::uint32_t> first;
    // Uses up the whole first buffer, blocks 0 to 3, so that the next draw has to refill.
    for (int i = 0; i < 64; ++i) {
        first.push_back(draw_u32(rng));
    }
    std::uint32_t block[16];
    for (std::uint64_t b = 0; b < 4; ++b) {
        detail::chacha12_block(rng.key, b, 0, block);
        for (int w = 0; w < 16; ++w) {
            // Words leave the buffer block by block: word 3 of block 2 is draw 16 * 2 + 3 = 35,
            // counting from 0.
            ASSERT_EQ(first[16 * b + w], block[w]);
        }
    }
    detail::chacha12_block(rng.key, 4, 0, block);
    EXPECT_EQ(draw_u32(rng), block[0]);
    EXPECT_EQ(rng.counter, 8u);
    // The refill sets the index back to 0 and the draw then moves it to 1.
    EXPECT_EQ(rng.index, 1u);
}

// The counter's high word feeds the block: a counter near 2^32 must not wrap at 32 bits.
TEST(CipherRng, CounterIsSixtyFourBits) {
    const CipherRng keyed = cipher_rng_from_bytes(Bytes{});
    std::uint32_t low[16];
    std::uint32_t high[16];
    detail::chacha12_block(keyed.key, 0, 0, low);
    detail::chacha12_block(keyed.key, std::uint64_t{1} << 32, 0, high);
    // Blocks 0 and 2^32 have the same low 32 counter bits, so they would be equal if the high word
    // were dropped.
    EXPECT_NE(low[0], high[0]);

    CipherRng rng = keyed;
    // Setting the counter by hand takes effect at once only because the buffer is still empty
    // (index 64). The next draw generates blocks 2^32 - 2 to 2^32 + 1, which puts the crossing
    // inside a single refill.
    rng.counter = (std::uint64_t{1} << 32) - 2;
    draw_u32(rng);
    EXPECT_EQ(rng.counter, (std::uint64_t{1} << 32) + 2);
    EXPECT_EQ(rng.buffer[32], high[0]) << "block 2^32 lands in buffer words 32..47";
}

TEST(CipherRng, KeyWordsAreLittleEndian) {
    Bytes bytes{};
    bytes[0] = 0x01;
    bytes[1] = 0x02;
    bytes[30] = 0x03;
    bytes[31] = 0x04;
    const CipherRng rng = cipher_rng_from_bytes(bytes);
    EXPECT_EQ(rng.key[0], 0x00000201u);
    // Word 7 is built from bytes 28 to 31; bytes 30 and 31 are its upper half, hence 0x04030000.
    EXPECT_EQ(rng.key[7], 0x04030000u);
}

TEST(CipherRng, ByteAndBoolConsumeWholeWords) {
    CipherRng reference = cipher_rng_from_bytes(Bytes{});
    CipherRng rng = reference;
    // 70 rounds run past the 64-word buffer, so the comparison also covers a refill.
    for (int i = 0; i < 70; ++i) {
        const std::uint32_t word = draw_u32(reference);
        if (i % 2 == 0) {
            // The cipher's byte is the low end of the word, 0x6a9af49b giving 0x9b, whereas
            // FastRng takes its byte from bit 32 upward of a 64-bit output.
            EXPECT_EQ(draw_byte(rng), static_cast<std::uint8_t>(word));
        } else {
            EXPECT_EQ(draw_bool(rng), (word >> 31) != 0);
        }
        ASSERT_EQ(rng.index, reference.index);
        ASSERT_EQ(rng.counter, reference.counter);
    }
}

// A generator that hands out a fixed list of 32-bit words and counts them.
struct ScriptedRng {
    std::vector<std::uint32_t> words;
    std::size_t next = 0;
};

// Has to stay in the same namespace as ScriptedRng, so that draw_uniform can find it through its
// argument's type. The checked at() throws when a test draws more words than it scripted, instead
// of reading past the end.
std::uint32_t draw_u32(ScriptedRng& rng) {
    return rng.words.at(rng.next++);
}

TEST(UniformIntSampler, InvalidRangesFailAtConstruction) {
    // The upper bound is exclusive, so {1, 1} is empty. {INT32_MAX, INT32_MIN} guards against
    // checking the difference alone: in 32 bits it wraps to 1 and looks like a valid range.
    for (auto [low, high] : std::vector<std::pair<std::int32_t, std::int32_t>>{
             {1, 1}, {5, -5}, {INT32_MAX, INT32_MIN}, {0, -1}}) {
        try {
            UniformIntSampler sampler(low, high);
            ADD_FAILURE() << low << ".." << high << " was accepted";
        } catch (const Failure& failure) {
            EXPECT_STREQ(failure.what, "invalid range");
        }
    }
}

TEST(UniformIntSampler, RangeOfOneReturnsLowWithOneDrawEach) {
    const UniformIntSampler sampler(1, 2);
    // The scripted words include both extremes: with range 1 every word is accepted and the high
    // half of its product is 0, so the result is always low. One draw is still consumed each time.
    ScriptedRng rng{{0u, 1u, 0xffffffffu, 0x80000000u}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(draw_uniform(sampler, rng), 1);
        EXPECT_EQ(rng.next, static_cast<std::size_t>(i + 1));
    }
}

// The widest range, 2^32 - 1: only x = 1 falls outside the zone (low half 2^32 - 1).
TEST(UniformIntSampler, RejectedDrawIsRedrawn) {
    const UniformIntSampler sampler(INT32_MIN, INT32_MAX);
    EXPECT_EQ(sampler.range, 0xffffffffu);
    EXPECT_EQ(sampler.zone, 0xfffffffeu);
    // Word 1 gives the product 2^32 - 1, whose low half 0xffffffff exceeds the zone, so it is
    // redrawn. Word 5 gives 5 * 2^32 - 5: high half 4, low half 0xfffffffb, accepted as low + 4
    // after two words.
    ScriptedRng rng{{1u, 5u, 0u}};
    EXPECT_EQ(draw_uniform(sampler, rng), INT32_MIN + 4);
    EXPECT_EQ(rng.next, 2u);
    EXPECT_EQ(draw_uniform(sampler, rng), INT32_MIN);
    EXPECT_EQ(rng.next, 3u);
}

TEST(UniformIntSampler, MapsHighHalfOfProductOntoTheRange) {
    const UniformIntSampler sampler(-3, 7); // range 10
    EXPECT_EQ(sampler.range, 10u);
    // (2^32 - 10) % 10 is 6, so the zone is 0xfffffff9 and products with a low half above it are
    // rejected.
    EXPECT_EQ(sampler.zone, 0xffffffffu - (0x100000000ULL - 10) % 10);
    // 0x80000000 * 10 is 5 * 2^32, so the high half 5 gives -3 + 5 = 2. 0xfffffff0 * 10 is 10 *
    // 2^32 - 160, so the high half 9 gives 6, the largest value, and the low half 0xffffff60 is
    // inside the zone.
    ScriptedRng rng{{0u, 0x80000000u, 0xfffffff0u}};
    EXPECT_EQ(draw_uniform(sampler, rng), -3);
    EXPECT_EQ(draw_uniform(sampler, rng), 2);
    EXPECT_EQ(draw_uniform(sampler, rng), 6);
}

TEST(UniformIntSampler, FastRngDrawsCoverTheRange) {
    const UniformIntSampler sampler(1, 101);
    FastRng rng = fast_rng_from_u64(11);
    // Indexed by the value itself, so 101 slots are needed and slot 0 stays unused.
    std::vector<int> seen(101, 0);
    for (int i = 0; i < 10000; ++i) {
        const std::int32_t value = draw_uniform(sampler, rng);
        ASSERT_GE(value, 1);
        ASSERT_LE(value, 100);
        ++seen[value];
    }
    for (int value = 1; value <= 100; ++value) {
        // 10000 draws over 100 values average 100 each, so the floor of 50 is loose. The seed is
        // fixed, which makes the result the same on every run.
        EXPECT_GT(seen[value], 50) << value;
    }
}

} // namespace
} // namespace vek::random
