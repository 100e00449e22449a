// Simplification to a fixpoint and the occurrence lists.
#include "algorithms/src/satisfiability/kelvane/occurrences.hpp"
#include "algorithms/src/satisfiability/kelvane/simplify.hpp"
#include "tests/algorithms/kelvane_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace vek::kelvane::test {
namespace {

struct Simplified {
    bool unsatisfiable = false;
    ClauseList clauses;
    std::vector<std::uint8_t> fixed;
};

// Takes the clauses and num_variables; simplifies them into the layout Clauses (an
// Index, for the offsets layout, or a fixed-width layout when no clause is longer than
// three) and reads the result back as signed literals.
template <class Clauses>
Simplified run_simplify_into(const ClauseList& input, std::uint64_t n) {
    const satisfiability::Challenge challenge = make_challenge(n, input);
    std::uint64_t total = 0;
    for (const auto& clause : input) {
        total += clause.size();
    }
    Clauses formula;
    DynArray<std::uint8_t> fixed;
    Simplified out;
    out.unsatisfiable =
        simplify(challenge, total, formula, fixed) == SimplifyOutcome::unsatisfiable;
    out.fixed.assign(fixed.begin(), fixed.end());
    if (!out.unsatisfiable) {
        for (std::uint64_t c = 0; c < formula.num_clauses(); ++c) {
            std::vector<std::int32_t> clause;
            for (std::uint64_t i = 0; i < formula.length(c); ++i) {
                clause.push_back(
                    static_cast<std::int32_t>(Lit::from_code(formula.clause(c)[i]).to_signed()));
            }
            out.clauses.push_back(clause);
        }
    }
    return out;
}

template <class Index>
Simplified run_simplify(const ClauseList& input, std::uint64_t n) {
    return run_simplify_into<Formula<Index>>(input, n);
}

// Takes the clauses and num_variables; the results of every layout that can hold them,
// the offsets layout first. The fixed-width layouts are written directly when no clause
// is longer than three, and their clauses must read back as the offsets layout's.
std::vector<Simplified> run_simplify_all(const ClauseList& input, std::uint64_t n) {
    std::vector<Simplified> runs = {run_simplify<std::uint32_t>(input, n),
                                    run_simplify<std::uint64_t>(input, n)};
    const bool short_clauses = std::all_of(input.begin(), input.end(),
                                           [](const auto& clause) { return clause.size() <= 3; });
    if (short_clauses) {
        runs.push_back(run_simplify_into<ThreeWideFormula<std::uint32_t>>(input, n));
        runs.push_back(run_simplify_into<ThreeWideFormula<std::uint64_t>>(input, n));
        runs.push_back(run_simplify_into<PackedThreeFormula<std::uint32_t>>(input, n));
        runs.push_back(run_simplify_into<PackedThreeFormula<std::uint64_t>>(input, n));
    }
    return runs;
}

struct SimplifyCase {
    const char* name;
    ClauseList input;
    std::uint64_t n;
    std::optional<ClauseList> expected; // nullopt: unsatisfiable
    std::vector<std::uint8_t> fixed;    // 0 free, 1 true, 2 false
};

class SimplifyCases : public testing::TestWithParam<SimplifyCase> {};

TEST_P(SimplifyCases, GivesTheFixpoint) {
    const SimplifyCase& k = GetParam();
    for (const Simplified& got : run_simplify_all(k.input, k.n)) {
        if (!k.expected) {
            EXPECT_TRUE(got.unsatisfiable);
            continue;
        }
        ASSERT_FALSE(got.unsatisfiable);
        EXPECT_EQ(got.clauses, *k.expected);
        EXPECT_EQ(got.fixed, k.fixed);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kelvane, SimplifyCases,
    testing::Values(
        SimplifyCase{"no_clauses", {}, 3, ClauseList{}, {0, 0, 0}},
        SimplifyCase{"unit_chain_one_pass", {{1}, {-1, 2}, {-2, 3}}, 3, ClauseList{}, {1, 1, 1}},
        SimplifyCase{"contradicting_units", {{1}, {-1}}, 2, std::nullopt, {}},
        SimplifyCase{"empty_clause", {{1, 2}, {}, {3}}, 3, std::nullopt, {}},
        SimplifyCase{"repeat_keeps_last", {{1, 2, 1}}, 2, ClauseList{{2, 1}}, {0, 0}},
        SimplifyCase{"tautology", {{1, -1, 2}}, 2, ClauseList{}, {0, 0}},
        SimplifyCase{"late_tautology", {{2, 1, 3, -1}}, 3, ClauseList{}, {0, 0, 0}},
        SimplifyCase{"unchanged", {{1, 2}, {1, 3}}, 3, ClauseList{{1, 2}, {1, 3}}, {0, 0, 0}},
        // A unit found late fixes a variable that earlier clauses of the pass still
        // hold; the next pass removes it there.
        SimplifyCase{
            "needs_second_pass", {{-2, 3, 4}, {1, 2}, {-1}}, 4, ClauseList{{3, 4}}, {2, 1, 0, 0}},
        SimplifyCase{
            "repeats_reduce_to_unit", {{3, 3}, {-3, 1, 2}}, 3, ClauseList{{1, 2}}, {0, 0, 1}},
        // Three passes, each compacting the survivors over the front of the copy: the
        // late unit -3 makes the second clause the unit -2 in the next pass, and that
        // the fifth the unit -1; the third pass applies both to the first and fourth
        // clauses. Two-literal survivors keep their padding in the fixed-width layouts.
        SimplifyCase{"three_passes_compact",
                     {{2, 4, 5}, {-2, 3}, {6, -5}, {1, 4, 5}, {-1, 2}, {-3}, {4, 6, 1}},
                     6,
                     ClauseList{{4, 5}, {6, -5}, {4, 5}, {4, 6}},
                     {2, 2, 2, 0, 0, 0}},
        SimplifyCase{
            "late_contradiction", {{1, 2}, {-2, 3}, {-3}, {1, -2}, {-1}}, 3, std::nullopt, {}},
        // Long clauses take the sorted path: a repeat and a tautology far apart.
        SimplifyCase{"long_clause_repeat",
                     {{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                       18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 2}},
                     33,
                     ClauseList{{1,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                                 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 2}},
                     std::vector<std::uint8_t>(33, 0)},
        SimplifyCase{"long_clause_tautology",
                     {{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                       18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, -5},
                      {1, 2}},
                     33,
                     ClauseList{{1, 2}},
                     std::vector<std::uint8_t>(33, 0)},
        // The first literal's negation stands last: the clause goes at position 0.
        SimplifyCase{"long_clause_negation_before",
                     {{-5, 1,  2,  3,  4,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                       18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 5}},
                     33,
                     ClauseList{},
                     std::vector<std::uint8_t>(33, 0)}),
    [](const testing::TestParamInfo<SimplifyCase>& info) { return std::string(info.param.name); });

struct FailureCase {
    ClauseList input;
    std::uint64_t n;
    bool fails;
};

TEST(KelvaneSimplify, ValidatesOnlyTheLiteralsItReaches) {
    const FailureCase cases[] = {
        {{{5}}, 4, true},          // beyond num_variables
        {{{1, 0}}, 4, true},       // literal 0
        {{{1}, {-1, 5}}, 4, true}, // -1 is dropped as false, then 5 is examined
        {{{1}, {1, 5}}, 4, false}, // discarded as satisfied before 5 is examined
        {{{2, -2, 9}}, 4, false},  // discarded as a tautology before 9
        {{{}, {9}}, 4, false},     // unsatisfiable before the bad clause is reached
        // Three literals of distinct variables, the fixed-width layouts' one-branch path.
        {{{1, 2, 5}}, 4, true},
        {{{-5, 1, 2}}, 4, true},
        {{{1, 0, 2}}, 4, true},
        {{{1, 2, -4}, {4, 3, -1}}, 4, false}, // the last variable is in range
        {{{1, 1, 5}}, 4, true},               // a repeat, then 5
    };
    for (const FailureCase& k : cases) {
        const auto fails = [&k](auto run) {
            try {
                run(k.input, k.n);
            } catch (const Failure& failure) {
                EXPECT_STREQ(failure.what, "index out of range");
                return true;
            }
            return false;
        };
        EXPECT_EQ(fails(run_simplify<std::uint32_t>), k.fails)
            << "clauses " << testing::PrintToString(k.input);
        EXPECT_EQ(fails(run_simplify_into<PackedThreeFormula<std::uint32_t>>), k.fails)
            << "packed, clauses " << testing::PrintToString(k.input);
        EXPECT_EQ(fails(run_simplify_into<ThreeWideFormula<std::uint64_t>>), k.fails)
            << "three slots, clauses " << testing::PrintToString(k.input);
    }
}

TEST(KelvaneOccurrences, ListAscendingClauseIndicesPerLiteral) {
    const satisfiability::Challenge challenge = make_challenge(3, {{1, 2}, {1, 3}, {-2, -1}});
    Formula<std::uint32_t> formula;
    DynArray<std::uint8_t> fixed;
    ASSERT_EQ(simplify(challenge, 6, formula, fixed), SimplifyOutcome::simplified);
    const Occurrences<std::uint32_t> occ = build_occurrences(formula, 3);
    const auto list = [&](std::int32_t literal) {
        return std::vector<std::uint32_t>(occ.begin(Lit::from_signed(literal)),
                                          occ.end(Lit::from_signed(literal)));
    };
    EXPECT_EQ(list(1), (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(list(2), (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(list(3), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(list(-1), (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(list(-2), (std::vector<std::uint32_t>{2}));
    EXPECT_TRUE(list(-3).empty());
    EXPECT_EQ(occ.clause_index.size(), formula.literals.size() + occurrence_slack);
}

} // namespace
} // namespace vek::kelvane::test
