// The instance generator: the reference instances, the clause count, the order of the
// draws, the failures and the release of everything on the way out.
#include "challenges/random/cipher_rng.hpp"
#include "challenges/random/fast_rng.hpp"
#include "challenges/satisfiability/generate_instance.hpp"
#include "tests/support/tracking_allocator.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vek::satisfiability {
namespace {

using Rows = std::vector<std::vector<Literal>>;

// Copies a clause into a std::vector so that EXPECT_EQ can compare it with a literal list and
// print both sides on a mismatch.
std::vector<Literal> row(const Clause& clause) {
    return {clause.begin(), clause.end()};
}

// The density counts clauses per thousand variables: 100 variables at 4200 give 100 * 4200 / 1000
// = 420 clauses. Tests that leave out the seed share the zero seed, so their expected literals
// belong to that one stream.
Challenge make_instance(std::uint64_t num_variables, std::uint32_t density, const Seed& seed = {}) {
    return generate_instance(seed, InstanceParameters{num_variables, density});
}

TEST(GenerateInstance, ZeroSeedDerivesReferenceLiteralSeed) {
    const std::array<std::uint8_t, 32> expected = {0x9b, 0x07, 0x81, 0x5f, 0x04, 0x49, 0x7e, 0x2e,
                                                   0x05, 0xd2, 0x2c, 0xac, 0x3a, 0xa0, 0x61, 0x41,
                                                   0x0b, 0x20, 0x86, 0x8c, 0xc6, 0x19, 0x15, 0x4c,
                                                   0x42, 0xa1, 0xc6, 0x1b, 0xe9, 0x90, 0x27, 0x17};
    random::CipherRng cipher = random::cipher_rng_from_bytes(Seed{});
    // The bytes must be drawn one at a time: each draw_byte uses up a whole 32-bit cipher word and
    // keeps only its low byte, so these 32 bytes span 32 words and are not the first 32 bytes of
    // the keystream.
    for (std::uint8_t byte : expected) {
        EXPECT_EQ(random::draw_byte(cipher), byte);
    }
}

TEST(GenerateInstance, ZeroSeedHundredVariablesDensity4200) {
    const Challenge c = make_instance(100, 4200);
    EXPECT_EQ(c.num_variables, 100u);
    EXPECT_EQ(c.seed, Seed{});
    // Asserted, not expected, because the checks below index up to clause 419.
    ASSERT_EQ(c.clauses.size(), 420u);
    const Rows first_five = {
        {-15, -79, 88}, {-94, -91, -88}, {21, -98, 20}, {-69, 90, 40}, {74, 7, -90}};
    for (std::size_t i = 0; i < first_five.size(); ++i) {
        EXPECT_EQ(row(c.clauses[i]), first_five[i]) << "clause " << i;
    }
    // Variables may repeat inside a clause: this one holds -14 twice and clause 71 holds both 11
    // and -11. The generator leaves such clauses as drawn, so a change that removed or redrew them
    // would alter the instance.
    EXPECT_EQ(row(c.clauses[30]), (std::vector<Literal>{-14, -14, -70}));
    EXPECT_EQ(row(c.clauses[71]), (std::vector<Literal>{-65, 11, -11}));
    // The last clause depends on every draw before it, so one extra or missing draw anywhere is
    // likely to show here.
    EXPECT_EQ(row(c.clauses[419]), (std::vector<Literal>{23, -22, 27}));
    for (const Clause& clause : c.clauses) {
        ASSERT_EQ(clause.size(), 3u);
        for (Literal lit : clause) {
            ASSERT_TRUE(lit != 0 && lit >= -100 && lit <= 100) << lit;
        }
    }
}

// The sign draws start after all variable draws, so more clauses shift every sign but
// leave the shared clauses' variables alone.
TEST(GenerateInstance, Density4300SharesVariablesWith4200) {
    const Challenge small = make_instance(100, 4200);
    const Challenge large = make_instance(100, 4300);
    ASSERT_EQ(large.clauses.size(), 430u);
    // At density 4200 this clause starts with -15: the variable stays and the sign changes,
    // because the signs now begin 30 variable draws later (3 * 430 instead of 3 * 420).
    EXPECT_EQ(row(large.clauses[0]), (std::vector<Literal>{15, -79, 88}));
    EXPECT_EQ(row(large.clauses[429]), (std::vector<Literal>{20, -35, 97}));
    // Only the first 420 clauses exist in both instances, and absolute values are compared because
    // the signs come from different draws.
    for (std::size_t i = 0; i < small.clauses.size(); ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            ASSERT_EQ(std::abs(small.clauses[i][j]), std::abs(large.clauses[i][j]));
        }
    }
}

TEST(GenerateInstance, SameInputsRebuildTheSameInstance) {
    Seed seed{};
    seed[5] = 0x42;
    const Challenge a = make_instance(1000, 4267, seed);
    const Challenge b = make_instance(1000, 4267, seed);
    ASSERT_EQ(a.clauses.size(), 4267u);
    ASSERT_EQ(b.clauses.size(), a.clauses.size());
    for (std::size_t i = 0; i < a.clauses.size(); ++i) {
        ASSERT_EQ(row(a.clauses[i]), row(b.clauses[i]));
    }
    // The caller's seed is stored, not the 32 bytes derived from it; the solver seeds its own
    // generator from this field.
    EXPECT_EQ(a.seed, seed);
}

struct CountCase {
    std::uint64_t num_variables;
    std::uint32_t density;
    std::uint64_t clauses;
};

// The quotient is truncated: 3 * 333 / 1000 = 0.999 gives 0 and 3 * 334 / 1000 = 1.002 gives 1. A
// quotient beyond 64 bits, as in the last case, saturates at UINT64_MAX instead of wrapping.
TEST(ClauseCount, DividesByThousandInDoublePrecision) {
    const std::vector<CountCase> cases = {
        {3, 333, 0},
        {3, 334, 1},
        {100, 0, 0},
        {100, 4200, 420},
        {1000000, 4200, 4200000},
        {7, 1, 0},
        {1000, 1, 1},
        // N * R is rounded to nearest before the division: 2^53 + 1 becomes 2^53.
        {(std::uint64_t{1} << 53) + 1, 1000, std::uint64_t{1} << 53},
        {UINT64_MAX, UINT32_MAX, UINT64_MAX},
    };
    for (const CountCase& c : cases) {
        // Calls clause_count directly because the largest cases describe instances far too big to
        // build.
        EXPECT_EQ(clause_count(InstanceParameters{c.num_variables, c.density}), c.clauses)
            << c.num_variables << " variables at " << c.density;
    }
}

TEST(GenerateInstance, ClauseCountsAroundOne) {
    EXPECT_EQ(make_instance(3, 333).clauses.size(), 0u);
    const Challenge one = make_instance(3, 334);
    ASSERT_EQ(one.clauses.size(), 1u);
    EXPECT_EQ(one.clauses[0].size(), 3u);
}

TEST(GenerateInstance, DensityZeroGivesNoClauses) {
    const Challenge c = make_instance(50, 0);
    EXPECT_TRUE(c.clauses.empty());
    EXPECT_EQ(c.num_variables, 50u);
}

// With one variable every variable draw is a single step, so the signs are exactly the
// top bits of the steps that follow the first 3 * num_clauses.
TEST(GenerateInstance, OneVariableSignsFollowTheVariableSteps) {
    // 1 * 200000 / 1000 = 200 clauses, hence 600 literals.
    const Challenge c = make_instance(1, 200000);
    ASSERT_EQ(c.clauses.size(), 200u);

    // Repeats the generator's seeding by hand: the seed keys the cipher, and 32 cipher bytes seed
    // the fast generator.
    random::CipherRng cipher = random::cipher_rng_from_bytes(Seed{});
    std::array<std::uint8_t, 32> derived{};
    for (std::uint8_t& byte : derived) {
        byte = random::draw_byte(cipher);
    }
    random::FastRng rng = random::fast_rng_from_bytes(derived);
    // Skips the 3 * 200 variable draws. A range of one value rejects no draw, so exactly 600 steps
    // are passed; with more variables a redraw could shift this offset.
    for (int i = 0; i < 600; ++i) {
        random::draw_u64(rng);
    }
    for (const Clause& clause : c.clauses) {
        for (Literal lit : clause) {
            // A true draw is the positive literal. Signs are read in clause order, then literal
            // order, so the loops must keep that nesting.
            ASSERT_EQ(lit, random::draw_bool(rng) ? 1 : -1);
        }
    }
}

// num_variables keeps all 64 bits while the draws use only its low 32.
TEST(GenerateInstance, VariablesComeFromTheLowThirtyTwoBits) {
    const std::uint64_t n = (std::uint64_t{1} << 32) + 5;
    // Density 0 keeps this cheap: even density 1 would ask for 4294967 clauses at this size. The
    // literals are checked below with 5 variables, the value of the low 32 bits of n.
    const Challenge c = make_instance(n, 0);
    EXPECT_EQ(c.num_variables, n);
    const Challenge small = generate_instance(Seed{}, InstanceParameters{5, 4000});
    for (const Clause& clause : small.clauses) {
        for (Literal lit : clause) {
            ASSERT_TRUE(lit >= -5 && lit <= 5 && lit != 0);
        }
    }
}

// The range is judged on the low 32 bits, so 2^32 fails just as 0 does. 2147483647 fails although
// it fits a signed 32-bit literal; the next test accepts the value one below it.
TEST(GenerateInstance, InvalidVariableCountsFail) {
    for (std::uint64_t n : {std::uint64_t{0}, std::uint64_t{2147483647}, std::uint64_t{2147483648},
                            std::uint64_t{0xffffffff}, std::uint64_t{1} << 32}) {
        // Restarts the block count for each n, so that the check after the catch covers this call
        // alone.
        test::reset_tracking();
        try {
            make_instance(n, 4200);
            ADD_FAILURE() << n << " variables were accepted";
        } catch (const Failure& failure) {
            EXPECT_STREQ(failure.what, "invalid range") << n;
        }
        EXPECT_EQ(test::tracking_report().live_blocks, 0u);
    }
}

TEST(GenerateInstance, LargestValidVariableCountIsAccepted) {
    // At density 4200 this count would mean about nine billion clauses; density 0 tests the range
    // check without them.
    const Challenge c = make_instance(2147483646, 0);
    EXPECT_EQ(c.num_variables, 2147483646u);
}

TEST(GenerateInstance, TooManyLiteralsFail) {
    // The low 32 bits give v = 1, a valid range; the count saturates near 2^64.
    const std::uint64_t n = (std::uint64_t{1} << 62) + 1;
    try {
        make_instance(n, UINT32_MAX);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        // The text tells this failure apart from "invalid range": the variable count passes and
        // the clause count is what gets refused.
        EXPECT_STREQ(failure.what, "array too large");
    }
}

// Every block is from the host allocator and released with the Challenge; a refused
// allocation part-way through unwinds and releases what was built.
TEST(GenerateInstance, StorageComesFromTheHostAndIsReleased) {
    test::reset_tracking();
    {
        const Challenge c = make_instance(100, 4200);
        const test::AllocatorReport report = test::tracking_report();
        // One block for the clause array plus one for each of the 420 clauses.
        EXPECT_EQ(report.live_blocks, 421u);
        // Each clause takes 24 bytes in the outer array and 12 bytes of its own for three 4-byte
        // literals. Spare capacity in either would break this sum.
        EXPECT_EQ(report.live_bytes, 420u * 24 + 420u * 12);
    }
    test::AllocatorReport report = test::tracking_report();
    EXPECT_EQ(report.live_blocks, 0u);
    EXPECT_TRUE(report.violations.empty());

    test::reset_tracking();
    // A complete build holds 421 blocks, so refusing from 200 stops it with some clauses already
    // allocated, which is the state the unwinding has to release.
    test::refuse_from(200);
    EXPECT_THROW(make_instance(100, 4200), test::AllocationRefused);
    // Lifts the refusal before anything else runs; left in place it would make later allocations
    // through the tracking allocator fail.
    test::refuse_from(UINT64_MAX);
    report = test::tracking_report();
    EXPECT_EQ(report.live_blocks, 0u);
    EXPECT_TRUE(report.violations.empty());
}

} // namespace
} // namespace vek::satisfiability
