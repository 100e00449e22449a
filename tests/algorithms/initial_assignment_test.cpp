// Seeding, clause_ratio, threshold, the polarity rule with its draws, and true_count.
#include "algorithms/src/satisfiability/kelvane/initial_assignment.hpp"
#include "algorithms/src/satisfiability/kelvane/prepare.hpp"
#include "tests/algorithms/kelvane_support.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vek::kelvane::test {
namespace {

// Checks how the search gets its starting point: the clause ratio and threshold, the score and
// probability of a variable, the drawn assignment and the true literals per clause. The end-to-end
// tests run prepare_search through start_of, then replay the same seed by hand and compare both
// the values and the generator state. Comparing states catches a surplus or missing draw even when
// the assignment agrees. Doubles are compared exactly, so the expected expressions must keep their
// order of operations.
TEST(KelvaneParameters, ClauseRatioTruncatesAndThresholdRoundsInOrder) {
    EXPECT_EQ(clause_ratio(420, 100), 420.0);
    EXPECT_EQ(clause_ratio(399, 100), 399.0);
    EXPECT_EQ(clause_ratio(799, 200), 399.0);
    EXPECT_EQ(polarity_threshold(420.0), 1.3);
    // (399 - 400) * 0.001 + 1.28 rounds to one ulp above the double nearest 1.279.
    EXPECT_EQ(polarity_threshold(clause_ratio(399, 100)), std::nextafter(1.279, 2.0));
    EXPECT_THROW(clause_ratio(0, 0), Failure);
}

// pos and neg count a variable's occurrences by sign; pos_len and neg_len sum the lengths of those
// clauses. probability is read only when draws is true, so 0.0 in the other rows is a filler.
struct PolarityCase {
    std::uint64_t pos, neg, pos_len, neg_len;
    double score;
    bool draws;
    double probability;
};

TEST(KelvanePolarity, ScoreAndProbability) {
    const double threshold = 1.3;
    // Second row: occurrence ratio 2/2 = 1 and length ratio 10/4 = 2.5 give 0.7 + 0.75 = 1.45,
    // above 1.3, so the variable draws.
    const PolarityCase cases[] = {
        {2, 2, 6, 6, 1.0, false, 0.0},
        {2, 2, 10, 4, 0.7 + 0.75, true, 0.5 * 0.7 + (10.0 / 14.0) * 0.3},
        {3, 2, 6, 4, 1.5 * 0.7 + 1.5 * 0.3, true, 0.6},
        {0, 4, 0, 12, 0.0, false, 0.0},            // only negative
        {5, 0, 15, 0, threshold + 1.0, true, 1.0}, // only positive: probability exactly 1
        {0, 0, 0, 0, threshold + 1.0, true, 0.5},  // occurs nowhere
    };
    for (const PolarityCase& k : cases) {
        const double score = polarity_score(k.pos, k.neg, k.pos_len, k.neg_len, threshold);
        EXPECT_EQ(score, k.score) << k.pos << " " << k.neg;
        EXPECT_EQ(!(score <= threshold), k.draws) << k.pos << " " << k.neg;
        if (k.draws) {
            EXPECT_EQ(true_probability(k.pos, k.neg, k.pos_len, k.neg_len), k.probability);
        }
    }
    // 1.5 * 0.7 + 1.5 * 0.3 lands just below 1.5 in doubles, so the two weighted products must not
    // be folded into one.
    EXPECT_LT(polarity_score(3, 2, 6, 4, threshold), 1.5);
}

// Runs prepare_search and returns (assignment, stream state after the start).
std::pair<std::vector<std::uint8_t>, random::FastRng>
start_of(const satisfiability::Challenge& challenge) {
    std::vector<std::uint8_t> assignment;
    random::FastRng rng{};
    EXPECT_TRUE(prepare_search(challenge, [&](auto& s, double) {
        assignment.assign(s.assignment.begin(), s.assignment.end());
        rng = s.rng;
    }));
    return {assignment, rng};
}

random::FastRng advanced(std::uint64_t seed_word, int draws) {
    random::FastRng rng = random::fast_rng_from_u64(seed_word);
    for (int i = 0; i < draws; ++i) {
        random::draw_u64(rng);
    }
    return rng;
}

bool same(const random::FastRng& a, const random::FastRng& b) {
    return a.s0 == b.s0 && a.s1 == b.s1 && a.s2 == b.s2 && a.s3 == b.s3;
}

TEST(KelvanePolarity, FixedVariablesDrawAndKeepTheirValue) {
    // Variable 1 is fixed true; ratio 100 gives threshold 0.98, so variables 2 and 3
    // (score 1.0, p about 0.5) draw as well: three draws, variable 1 true whatever it drew.
    int drew_false_for_fixed = 0;
    for (std::uint64_t seed = 0; seed < 16; ++seed) {
        const auto [assignment, rng] = start_of(make_challenge(3, {{1}, {2, 3}, {-2, -3}}, seed));
        EXPECT_EQ(assignment[0], 1);
        EXPECT_TRUE(same(rng, advanced(seed, 3)));
        random::FastRng first = random::fast_rng_from_u64(seed);
        // Variable 1 loses its only clause to simplification, so its probability is 0.5 and a word
        // with the top bit set means false.
        drew_false_for_fixed += random::draw_u64(first) >= (std::uint64_t{1} << 63) ? 1 : 0;
        random::FastRng replay = random::fast_rng_from_u64(seed);
        random::draw_u64(replay);
        // Variables 2 and 3 each occur once per sign, in clauses of two: 1 of 2 occurrences and 2
        // of 4 literals.
        const double p = (1.0 / 2.0) * 0.7 + (2.0 / 4.0) * 0.3;
        EXPECT_EQ(assignment[1], random::draw_bernoulli(replay, p) ? 1 : 0);
        EXPECT_EQ(assignment[2], random::draw_bernoulli(replay, p) ? 1 : 0);
    }
    // Without one false draw among the seeds, the check that the fixed value wins would prove
    // nothing.
    EXPECT_GT(drew_false_for_fixed, 0);
}

TEST(KelvanePolarity, DrawsOnlyAboveTheThreshold) {
    // 420 clauses per 100 variables: threshold 1.3. Variable 1 only positive (true, no
    // draw), 2 only negative (false, no draw), 3 balanced (score 1.0, no draw), 4..100
    // in no clause (one draw each with p 0.5).
    ClauseList clauses;
    for (int k = 0; k < 140; ++k) {
        clauses.push_back({1, -2});
        clauses.push_back({3, -2});
        clauses.push_back({-3, 1});
    }
    const std::uint64_t seed = 77;
    const auto [assignment, rng] = start_of(make_challenge(100, clauses, seed));
    EXPECT_EQ(assignment[0], 1);
    EXPECT_EQ(assignment[1], 0);
    EXPECT_EQ(assignment[2], 0);
    // Variables 4 to 100 make 97 draws. Variable 1 also scores above the threshold, but with
    // probability exactly 1 it must leave the generator untouched.
    EXPECT_TRUE(same(rng, advanced(seed, 97)));
    random::FastRng replay = random::fast_rng_from_u64(seed);
    for (std::uint64_t v = 3; v < 100; ++v) {
        EXPECT_EQ(assignment[v], random::draw_bernoulli(replay, 0.5) ? 1 : 0);
    }
}

TEST(KelvaneTrueCount, CountsTrueLiteralsPerClause) {
    const satisfiability::Challenge challenge = make_challenge(3, {{1, -2, -3}, {-1, 2}, {2, 3}});
    Formula<std::uint32_t> formula;
    DynArray<std::uint8_t> fixed;
    ASSERT_EQ(simplify(challenge, 7, formula, fixed), SimplifyOutcome::simplified);
    DynArray<std::uint8_t> all_false = DynArray<std::uint8_t>::zeroed(3);
    const DynArray<std::uint8_t> counts = count_true_literals<std::uint8_t>(formula, all_false);
    EXPECT_EQ(std::vector<std::uint8_t>(counts.begin(), counts.end()),
              (std::vector<std::uint8_t>{2, 1, 0}));
    DynArray<std::uint8_t> mixed = DynArray<std::uint8_t>::filled(3, 1);
    mixed[2] = 0;
    // With 1 and 2 true and 3 false, the first clause holds through 1 and -3, the others through 2
    // alone.
    const DynArray<std::uint32_t> wide = count_true_literals<std::uint32_t>(formula, mixed);
    EXPECT_EQ(std::vector<std::uint32_t>(wide.begin(), wide.end()),
              (std::vector<std::uint32_t>{2, 1, 1}));
}

TEST(KelvaneSeeding, ReadsOnlySeedBytesZeroToSeven) {
    satisfiability::Seed a{};
    satisfiability::Seed b{};
    for (int k = 0; k < 32; ++k) {
        a[k] = static_cast<std::uint8_t>(k + 1);
        // From byte 8 on the seeds differ everywhere (9 against 192 at k = 8), so equal generators
        // show that those bytes are ignored.
        b[k] = static_cast<std::uint8_t>(k < 8 ? k + 1 : 200 - k);
    }
    EXPECT_TRUE(same(solver_rng(a), solver_rng(b)));
    // Bytes 1 to 8, read with the first byte least significant, give this word.
    EXPECT_TRUE(same(solver_rng(a), random::fast_rng_from_u64(0x0807060504030201ULL)));
}

} // namespace
} // namespace vek::kelvane::test
