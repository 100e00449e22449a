// The search step with chosen draws, the five-point sample, flip bookkeeping, and the
// invariants after many steps.
#include "algorithms/src/satisfiability/kelvane/driver.hpp"
#include "algorithms/src/satisfiability/kelvane/initial_assignment.hpp"
#include "algorithms/src/satisfiability/kelvane/prepare.hpp"
#include "challenges/satisfiability/generate_instance.hpp"
#include "tests/algorithms/kelvane_support.hpp"
#include "tests/algorithms/search_probes.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace vek::kelvane::test {
namespace {

using State = SearchState<std::uint32_t, std::uint8_t>;

// A state over clauses without units, every variable starting false.
State all_false_state(const ClauseList& clauses, std::uint64_t n) {
    const satisfiability::Challenge challenge = make_challenge(n, clauses);
    std::uint64_t total = 0;
    for (const auto& clause : clauses) {
        total += clause.size();
    }
    State s;
    DynArray<std::uint8_t> fixed;
    EXPECT_EQ(simplify(challenge, total, s.formula, fixed), SimplifyOutcome::simplified);
    s.occ = build_occurrences(s.formula, n);
    s.assignment = DynArray<std::uint8_t>::zeroed(n);
    s.true_count = count_true_literals<std::uint8_t>(s.formula, s.assignment);
    build_unsat_list(s);
    build_break_counts(s);
    return s;
}

std::vector<std::uint32_t> unsat_of(const State& s) {
    return {s.unsat_clauses.begin(), s.unsat_clauses.begin() + s.unsat_size};
}
std::vector<std::int64_t> clause_of(const State& s, std::uint64_t c) {
    std::vector<std::int64_t> out;
    for (std::uint64_t i = 0; i < s.formula.length(c); ++i) {
        out.push_back(Lit::from_code(s.formula.clause(c)[i]).to_signed());
    }
    return out;
}

TEST(KelvaneStep, WorkedFreeFlip) {
    State s = all_false_state({{1, 2}, {-1, 3}, {-2, -3}}, 3);
    EXPECT_EQ(std::vector<std::uint8_t>(s.true_count.begin(), s.true_count.end()),
              (std::vector<std::uint8_t>{0, 1, 2}));
    EXPECT_EQ(unsat_of(s), (std::vector<std::uint32_t>{0}));
    const Lit made_true = search_step_with_draw(s, 5);
    EXPECT_EQ(made_true.to_signed(), 2);
    EXPECT_EQ(clause_of(s, 0), (std::vector<std::int64_t>{2, 1}));
    EXPECT_EQ(s.unsat_size, 0u);
    EXPECT_EQ(s.unsat_position[0], State::not_unsat);
    EXPECT_EQ(std::vector<std::uint8_t>(s.true_count.begin(), s.true_count.end()),
              (std::vector<std::uint8_t>{1, 1, 1}));
    EXPECT_EQ(std::vector<std::uint8_t>(s.assignment.begin(), s.assignment.end()),
              (std::vector<std::uint8_t>{0, 1, 0}));
}

struct DrawCase {
    std::uint64_t r;
    std::int64_t flipped;
    std::vector<std::int64_t> clause_after;
};

TEST(KelvaneStep, WorkedStepsWithoutFreeFlip) {
    const DrawCase cases[] = {
        {2, 1, {1, 2}},                       // no exchange, random walk
        {3, 2, {2, 1}},                       // exchange, random walk on the moved literal
        {10000000000000000000ULL, 2, {1, 2}}, // between the thresholds: greedy
        {15000000000000000000ULL, 2, {1, 2}}, // five-point sample with L = 1, greedy
    };
    for (const DrawCase& k : cases) {
        State s = all_false_state({{1, 2}, {-1, 3}, {-2, 3}, {-1, 4}}, 4);
        EXPECT_EQ(break_count(s, 0), 2u);
        EXPECT_EQ(break_count(s, 1), 1u);
        EXPECT_EQ(search_step_with_draw(s, k.r).to_signed(), k.flipped) << k.r;
        EXPECT_EQ(clause_of(s, 0), k.clause_after) << k.r;
        if (k.flipped == 2) {
            EXPECT_EQ(unsat_of(s), (std::vector<std::uint32_t>{2}));
            EXPECT_EQ(s.unsat_position[2], 0u);
            EXPECT_EQ(s.unsat_position[0], State::not_unsat);
        } else {
            EXPECT_EQ(unsat_of(s), (std::vector<std::uint32_t>{1, 3}));
        }
    }
}

TEST(KelvaneStep, GreedyTiesGoToTheFirstLiteralInCurrentOrder) {
    // Both variables break one clause; the exchange decides which comes first.
    for (const auto& [r, flipped] : {std::pair{10000000000000000000ULL, 1}, // r even: no exchange
                                     std::pair{10000000000000000001ULL, 2}}) { // r odd: exchange
        State s = all_false_state({{1, 2}, {-1, 3}, {-2, 4}}, 4);
        EXPECT_EQ(search_step_with_draw(s, r).to_signed(), flipped);
    }
}

TEST(KelvaneStep, VariableWithoutOppositeOccurrencesIsAFreeFlip) {
    // Variable 3's true literal, -3, occurs in no clause: break count 0, so it is
    // taken although it stands last.
    State s = all_false_state({{1, 2, 3}, {-1, 4}, {-2, 4}}, 4);
    EXPECT_EQ(break_count(s, 2), 0u);
    EXPECT_EQ(search_step_with_draw(s, 3).to_signed(), 3); // r mod 3 = 0: no exchange
}

TEST(KelvaneFivePoint, CandidatePositions) {
    using P = std::array<std::uint64_t, 5>;
    EXPECT_EQ(five_point_positions(3, 123456789), (P{0, 0, 1, 1, 2}));
    EXPECT_EQ(five_point_positions(10, 4), (P{0, 2, 4, 6, 8}));
    EXPECT_EQ(five_point_positions(10, 5), (P{1, 3, 5, 7, 9}));
    EXPECT_EQ(five_point_positions(1, ~std::uint64_t{0}), (P{0, 0, 0, 0, 0}));
    EXPECT_EQ(five_point_positions(12, 7), (P{1, 3, 5, 8, 10}));
}

TEST(KelvaneFivePoint, ThresholdAndShortestCandidate) {
    // Unsatisfied (all false): c0 (3 literals), c1 (2), c2 (2), plus satisfied ones.
    State s = all_false_state({{1, 2, 3}, {4, 5}, {6, 7}, {-1, -4}}, 7);
    ASSERT_EQ(unsat_of(s), (std::vector<std::uint32_t>{0, 1, 2}));
    // Five-point with L = 3: positions 0, 0, 1, 1, 2: the shortest is c1 (first of the
    // two of length 2).
    EXPECT_EQ(choose_clause(s, 14757395258967642112ULL), 1u);
    // One below the threshold: uniform, r mod 3.
    EXPECT_EQ(choose_clause(s, 14757395258967642111ULL), 14757395258967642111ULL % 3);
    // A tie among the candidates goes to the earliest.
    State t = all_false_state({{1, 2}, {3, 4}, {5, 6}}, 6);
    EXPECT_EQ(choose_clause(t, 15000000000000000000ULL), 0u);
    // With |U| = 1 every rule picks U[0].
    State one = all_false_state({{-1, -2}, {3, 4}}, 4);
    for (std::uint64_t r : {0ULL, 9592306918328967168ULL, 14757395258967642112ULL, ~0ULL}) {
        EXPECT_EQ(choose_clause(one, r), 1u);
    }
}

TEST(KelvaneFlip, RemovalFillsTheGapWithTheLastElement) {
    // Unsatisfied: c0 [1, 2], c1 [3, 4], c2 [5, 6]. Flipping 1 true takes c0 out: c2
    // moves into position 0.
    State s = all_false_state({{1, 2}, {3, 4}, {5, 6}}, 6);
    flip_literal(s, Lit::from_signed(1));
    EXPECT_EQ(unsat_of(s), (std::vector<std::uint32_t>{2, 1}));
    EXPECT_EQ(s.unsat_position[2], 0u);
    EXPECT_EQ(s.unsat_position[0], State::not_unsat);
    // The last element leaving: only the length changes.
    flip_literal(s, Lit::from_signed(3));
    EXPECT_EQ(unsat_of(s), (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(s.unsat_position[2], 0u);
    // Losing the last true literal appends, in list order.
    flip_literal(s, Lit::from_signed(-1));
    EXPECT_EQ(unsat_of(s), (std::vector<std::uint32_t>{2, 0}));
    EXPECT_EQ(s.unsat_position[0], 1u);
}

template <class S>
void expect_invariants(const S& s, const ClauseList& simplified_before) {
    const std::uint64_t m = s.formula.num_clauses();
    std::vector<int> seen(m, 0);
    for (std::uint64_t p = 0; p < s.unsat_size; ++p) {
        ++seen[s.unsat_clauses[p]];
        ASSERT_EQ(s.unsat_position[s.unsat_clauses[p]], p);
    }
    for (std::uint64_t c = 0; c < m; ++c) {
        std::uint64_t count = 0;
        std::vector<std::int32_t> literals;
        for (std::uint64_t i = 0; i < s.formula.length(c); ++i) {
            const Lit lit = Lit::from_code(s.formula.clause(c)[i]);
            count += (s.assignment[lit.var()] != 0) != lit.is_negative() ? 1 : 0;
            literals.push_back(static_cast<std::int32_t>(lit.to_signed()));
        }
        ASSERT_EQ(s.true_count[c], count) << c;
        ASSERT_EQ(seen[c], count == 0 ? 1 : 0) << c;
        if (count != 0) {
            ASSERT_EQ(s.unsat_position[c], S::not_unsat) << c;
        }
        // The XOR of the true literals' codes, which names the only one when count is 1.
        std::uint32_t x = 0;
        for (std::uint64_t i = 0; i < s.formula.length(c); ++i) {
            const Lit lit = Lit::from_code(s.formula.clause(c)[i]);
            x ^= (s.assignment[lit.var()] != 0) != lit.is_negative() ? lit.code : 0;
        }
        if constexpr (S::keeps_breaks) {
            ASSERT_EQ(s.true_xor[c], x) << c;
        }
        // The exchanges only permute a clause's literals.
        std::vector<std::int32_t> before = simplified_before[c];
        std::sort(before.begin(), before.end());
        std::sort(literals.begin(), literals.end());
        ASSERT_EQ(literals, before) << c;
    }
    // The kept break counts against counts from the occurrence lists.
    if constexpr (S::keeps_breaks) {
        for (std::uint64_t v = 0; v < s.assignment.size(); ++v) {
            ASSERT_EQ(s.break_count[v], break_count(s, v)) << v;
        }
    }
}

TEST(KelvaneStep, InvariantsHoldAfterManySteps) {
    for (std::uint8_t k = 0; k < 6; ++k) {
        satisfiability::Seed seed{};
        seed[0] = k;
        seed[3] = 1;
        // Density 5000 is far above the threshold: the search keeps running.
        const satisfiability::Challenge challenge =
            satisfiability::generate_instance(seed, {300 + 100 * std::uint64_t{k}, 5000});
        ASSERT_TRUE(prepare_search(challenge, [&](auto& s, double) {
            ClauseList before;
            for (std::uint64_t c = 0; c < s.formula.num_clauses(); ++c) {
                std::vector<std::int32_t> clause;
                for (std::uint64_t i = 0; i < s.formula.length(c); ++i) {
                    clause.push_back(static_cast<std::int32_t>(
                        Lit::from_code(s.formula.clause(c)[i]).to_signed()));
                }
                before.push_back(clause);
            }
            expect_invariants(s, before);
            for (int round = 0; round < 5; ++round) {
                const SearchOutcome outcome = run_search(s, 4000);
                expect_invariants(s, before);
                if (outcome.satisfied) {
                    break;
                }
            }
        }));
    }
}

} // namespace
} // namespace vek::kelvane::test
