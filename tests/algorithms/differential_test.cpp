// The solver against the plain reference of reference_solver.hpp: the same flips, the
// same final assignment, literal order and unsatisfied list, on generated instances and
// on random formulas of mixed clause lengths (units, repeats, tautologies, long clauses).
#include "algorithms/src/satisfiability/kelvane/driver.hpp"
#include "algorithms/src/satisfiability/kelvane/mod.hpp"
#include "algorithms/src/satisfiability/kelvane/prepare.hpp"
#include "challenges/satisfiability/generate_instance.hpp"
#include "tests/algorithms/kelvane_support.hpp"
#include "tests/algorithms/reference_solver.hpp"
#include "tests/algorithms/search_probes.hpp"
#include "tests/support/tracking_allocator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <type_traits>

namespace vek::kelvane::test {
namespace {

struct FastResult {
    bool unsatisfiable = true;
    std::vector<std::uint64_t> flips;
    std::vector<std::uint8_t> assignment;
    bool satisfied = false;
    ClauseList clauses;
    std::vector<std::uint64_t> unsat;
    Layout layout = Layout::offsets; // the layout the search ran on
    bool kept_breaks = false;        // the search ran on kept break counts
};

// Wide: force 64-bit clause indices, which prepare_search only picks for formulas with
// 2^32 clauses or literals. Layout: empty for the solver's own choice by size, else the
// layout to use when it holds the formula (packed falls back to three slots, three slots
// to offsets). Engine: empty for the solver's own choice by size, else whether to keep
// break counts.
//
// Every array of the search ends against an inaccessible page, so that a read past the
// end of one (an index computed from a stale or meaningless value) crashes the test
// instead of reading some neighbour's bytes, which would pass unseen.
FastResult run_fast(const satisfiability::Challenge& challenge, std::uint64_t budget, bool wide,
                    std::optional<Layout> layout, std::optional<bool> engine) {
    struct GuardedEnds {
        GuardedEnds() { vek::test::guard_block_ends(true); }
        ~GuardedEnds() { vek::test::guard_block_ends(false); }
        GuardedEnds(const GuardedEnds&) = delete;
        GuardedEnds& operator=(const GuardedEnds&) = delete;
    } guarded;
    FastResult result;
    std::uint64_t total = 0;
    for (const auto& clause : challenge.clauses) {
        total += clause.size();
    }
    const auto visit = [&](auto& s, double) {
        const SearchOutcome outcome =
            run_search(s, budget, [&](Lit made_true) { result.flips.push_back(made_true.var()); });
        result.satisfied = outcome.satisfied;
        EXPECT_EQ(outcome.flips, result.flips.size());
        result.assignment.assign(s.assignment.begin(), s.assignment.end());
        for (std::uint64_t c = 0; c < s.formula.num_clauses(); ++c) {
            std::vector<std::int32_t> clause;
            for (std::uint64_t i = 0; i < s.formula.length(c); ++i) {
                clause.push_back(
                    static_cast<std::int32_t>(Lit::from_code(s.formula.clause(c)[i]).to_signed()));
            }
            result.clauses.push_back(clause);
        }
        result.unsat.assign(s.unsat_clauses.begin(), s.unsat_clauses.begin() + s.unsat_size);
        using Clauses = std::decay_t<decltype(s.formula)>;
        using Index = typename Clauses::IndexType;
        result.layout = std::is_same_v<Clauses, PackedThreeFormula<Index>> ? Layout::packed_three
                        : std::is_same_v<Clauses, ThreeWideFormula<Index>> ? Layout::three_wide
                                                                           : Layout::offsets;
        result.kept_breaks = std::decay_t<decltype(s)>::keeps_breaks;
    };
    if (layout || engine) {
        const bool keep = engine.value_or(true);
        const Layout forced = layout.value_or(Layout::three_wide);
        result.unsatisfiable =
            wide ? !prepare_forced<std::uint64_t>(challenge, total, forced, keep, visit)
                 : !prepare_forced<std::uint32_t>(challenge, total, forced, keep, visit);
        EXPECT_TRUE(result.unsatisfiable || result.kept_breaks == keep);
    } else {
        result.unsatisfiable = wide ? !detail::prepare_with_index<std::uint64_t>(
                                          challenge, input_counts(challenge), visit)
                                    : !prepare_search(challenge, visit);
    }
    return result;
}

// Sets *ran_on, when given, to the layout the fast search ran on.
void expect_same(const satisfiability::Challenge& challenge, std::uint64_t budget,
                 bool wide = false, std::optional<Layout> layout = std::nullopt,
                 Layout* ran_on = nullptr) {
    const ClauseList clauses = clause_list(challenge);
    ReferenceSolver reference;
    const ReferenceResult expected = reference.solve(
        clauses, challenge.num_variables, random::load_le64(challenge.seed.data()), budget);
    // The solver's own engine choice, then each engine forced.
    for (const std::optional<bool> engine :
         {std::optional<bool>{}, std::optional<bool>{true}, std::optional<bool>{false}}) {
        SCOPED_TRACE(engine ? (*engine ? "kept break counts" : "scanned break counts")
                            : "engine by size");
        const FastResult actual = run_fast(challenge, budget, wide, layout, engine);
        if (ran_on != nullptr) {
            *ran_on = actual.layout;
        }
        // A forced layout is taken or, when it cannot hold the formula, a wider one.
        EXPECT_LE(static_cast<int>(actual.layout),
                  static_cast<int>(layout.value_or(Layout::packed_three)));
        ASSERT_EQ(actual.unsatisfiable, expected.unsatisfiable);
        ASSERT_EQ(actual.flips, expected.flips);
        EXPECT_EQ(actual.satisfied, expected.satisfied);
        EXPECT_EQ(actual.assignment, expected.assignment);
        EXPECT_EQ(actual.clauses, expected.clauses);
        EXPECT_EQ(actual.unsat, expected.unsat);
    }
}

TEST(KelvaneDifferential, GeneratedInstancesFlipForFlip) {
    const std::uint64_t sizes[] = {5, 12, 30, 60, 100, 150};
    const std::uint32_t densities[] = {2000, 3500, 4200, 5000, 7000};
    int instances = 0;
    int fixed_width = 0;
    int packed = 0;
    for (std::uint64_t n : sizes) {
        for (std::uint32_t density : densities) {
            for (std::uint8_t k = 0; k < 8; ++k) {
                satisfiability::Seed seed{};
                seed[0] = k;
                seed[1] = static_cast<std::uint8_t>(n);
                seed[2] = static_cast<std::uint8_t>(density / 100);
                const satisfiability::Challenge challenge =
                    satisfiability::generate_instance(seed, {n, density});
                SCOPED_TRACE(testing::Message()
                             << "n " << n << " density " << density << " k " << int(k));
                Layout ran_on = Layout::offsets;
                expect_same(challenge, 4000, false, std::nullopt, &ran_on);
                fixed_width += ran_on == Layout::three_wide ? 1 : 0;
                expect_same(challenge, 4000, /*wide=*/false, Layout::offsets);
                expect_same(challenge, 4000, /*wide=*/false, Layout::packed_three, &ran_on);
                packed += ran_on == Layout::packed_three ? 1 : 0;
                ++instances;
            }
        }
    }
    EXPECT_EQ(instances, 240);
    // Every instance that reaches the search (all but a few tiny ones) is fixed-width by
    // the solver's own choice (they are too small to pack), and packs when forced to.
    EXPECT_GT(fixed_width, 220);
    EXPECT_EQ(packed, fixed_width);
}

// Random formulas whose clauses have 1 to 7 literals drawn from few variables, so that
// units, repeated literals, tautologies and unsatisfiable ends all occur.
ClauseList mixed_formula(std::mt19937_64& gen, std::uint64_t n, std::uint64_t m,
                         std::uint64_t max_length) {
    ClauseList clauses;
    std::uniform_int_distribution<std::uint64_t> length(1, max_length);
    std::uniform_int_distribution<std::int32_t> variable(1, static_cast<std::int32_t>(n));
    std::bernoulli_distribution unit(0.05);
    for (std::uint64_t c = 0; c < m; ++c) {
        std::vector<std::int32_t> clause;
        const std::uint64_t l = unit(gen) ? 1 : length(gen);
        for (std::uint64_t i = 0; i < l; ++i) {
            const std::int32_t v = variable(gen);
            clause.push_back((gen() & 1) != 0 ? v : -v);
        }
        clauses.push_back(clause);
    }
    return clauses;
}

TEST(KelvaneDifferential, MixedLengthFormulasFlipForFlip) {
    std::mt19937_64 gen(20240601);
    int unsatisfiable = 0;
    int satisfied = 0;
    for (int k = 0; k < 200; ++k) {
        const std::uint64_t n = 4 + gen() % 40;
        const std::uint64_t m = gen() % (6 * n);
        const ClauseList clauses = mixed_formula(gen, n, m, 2 + gen() % 6);
        const satisfiability::Challenge challenge = make_challenge(n, clauses, gen());
        SCOPED_TRACE(testing::Message() << "formula " << k);
        expect_same(challenge, 3000);
        expect_same(challenge, 3000, /*wide=*/true);
        ReferenceSolver reference;
        const ReferenceResult r =
            reference.solve(clauses, n, random::load_le64(challenge.seed.data()), 3000);
        unsatisfiable += r.unsatisfiable ? 1 : 0;
        satisfied += r.satisfied ? 1 : 0;
    }
    // The family must reach both ends, or it would not test them.
    EXPECT_GT(unsatisfiable, 5);
    EXPECT_GT(satisfied, 5);
}

// Formulas of 2- and 3-literal clauses (after simplification) take the fixed-width
// layouts, whose 2-literal clauses hold padding; the offset layout must decide the same.
TEST(KelvaneDifferential, ShortClauseFormulasInBothLayouts) {
    std::mt19937_64 gen(99);
    int satisfied = 0;
    int with_pairs = 0;
    for (int k = 0; k < 150; ++k) {
        const std::uint64_t n = 4 + gen() % 60;
        const std::uint64_t m = gen() % (5 * n);
        const ClauseList clauses = mixed_formula(gen, n, m, 2 + gen() % 2);
        const satisfiability::Challenge challenge = make_challenge(n, clauses, gen());
        SCOPED_TRACE(testing::Message() << "formula " << k);
        Layout ran_on = Layout::offsets;
        expect_same(challenge, 3000, false, std::nullopt, &ran_on);
        const bool three_wide = ran_on == Layout::three_wide;
        expect_same(challenge, 3000, /*wide=*/true);
        expect_same(challenge, 3000, /*wide=*/false, Layout::offsets);
        for (const bool wide : {false, true}) {
            expect_same(challenge, 3000, wide, Layout::packed_three, &ran_on);
            EXPECT_EQ(ran_on == Layout::packed_three, three_wide);
        }
        bool has_pair = false;
        for (const auto& clause : clauses) {
            has_pair = has_pair || clause.size() == 2;
        }
        with_pairs += three_wide && has_pair ? 1 : 0;
        ReferenceSolver reference;
        satisfied +=
            reference.solve(clauses, n, random::load_le64(challenge.seed.data()), 3000).satisfied
                ? 1
                : 0;
    }
    EXPECT_GT(satisfied, 5);
    EXPECT_GT(with_pairs, 10);
}

// The packed layout's fields hold codes up to 21 bits: formulas over the top variables
// that it admits fill every bit of every field, and must decide as the reference does.
// One variable more and the padding would be the last code's neighbour: the forced
// layout falls back to three slots, which decides the same.
TEST(KelvaneDifferential, HighCodesFillEveryPackedField) {
    std::mt19937_64 gen(2121);
    const std::uint64_t widest = (std::uint64_t{1} << 20) - 2; // 2n + 1 < 2^21 - 1
    const std::uint64_t few = 300;
    for (const std::uint64_t n : {widest, widest + 1}) {
        for (int k = 0; k < 6; ++k) {
            ClauseList clauses = mixed_formula(gen, few, 3 * few, 2 + gen() % 2);
            for (auto& clause : clauses) {
                for (std::int32_t& literal : clause) {
                    const auto shift = static_cast<std::int32_t>(n - few);
                    literal += literal > 0 ? shift : -shift;
                }
            }
            const satisfiability::Challenge challenge = make_challenge(n, clauses, gen());
            SCOPED_TRACE(testing::Message() << "n " << n << " formula " << k);
            Layout ran_on = Layout::offsets;
            expect_same(challenge, 2000, /*wide=*/false, Layout::packed_three, &ran_on);
            if (ran_on != Layout::offsets) { // unless simplified to nothing
                EXPECT_EQ(ran_on, n == widest ? Layout::packed_three : Layout::three_wide);
            }
        }
    }
}

// The solver's own layout choice on formulas of m clauses of `length` literals, the last
// naming variable n: packed only above 2^20 clauses and when every code and the padding
// fit 21 bits.
TEST(KelvaneLayout, ChosenBySizeAndCodeWidth) {
    constexpr std::uint64_t many = (std::uint64_t{1} << 20) + 1;
    constexpr std::uint64_t widest = (std::uint64_t{1} << 20) - 2;
    struct Case {
        std::uint64_t n;
        std::uint64_t m;
        std::uint64_t length;
        Layout expected;
    };
    const Case cases[] = {
        {widest, many, 3, Layout::packed_three},
        {widest, many, 2, Layout::packed_three},
        {widest, many - 1, 3, Layout::three_wide},             // too few clauses to gain
        {widest + 1, many, 3, Layout::three_wide},             // no code to spare below the padding
        {std::uint64_t{1} << 21, many, 3, Layout::three_wide}, // codes wider than 21 bits
        {widest, many, 4, Layout::offsets},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " m " << c.m << " length " << c.length);
        Formula<std::uint32_t> formula;
        formula.clause_start.push_back(0);
        for (std::uint64_t k = 0; k < c.m; ++k) {
            for (std::uint64_t i = 0; i < c.length; ++i) {
                const std::uint64_t var = k + 1 == c.m ? c.n - 1 - i : (k * 3 + i) % c.n;
                formula.literals.push_back(Lit::of(var, (k + i) % 2 == 1).code);
            }
            formula.clause_start.push_back(static_cast<std::uint32_t>(formula.literals.size()));
        }
        EXPECT_EQ(layout_for(formula, c.n), c.expected);
    }
}

// Packing keeps every clause's codes and order, padding a two-literal clause's third
// field; the occurrence lists and true counts read from it are the offset layout's.
TEST(KelvaneLayout, PackedKeepsClausesAndTheirReaders) {
    // The highest code the layout admits: variable 2^20 - 3 negated.
    const std::uint32_t top = PackedThreeFormula<std::uint32_t>::padding - 4;
    const std::vector<std::vector<std::uint32_t>> codes = {
        {0, 1, top}, {top, 5}, {top - 1, 2, 0}, {3, top - 1}};
    Formula<std::uint32_t> offsets;
    offsets.clause_start.push_back(0);
    for (const auto& clause : codes) {
        for (const std::uint32_t code : clause) {
            offsets.literals.push_back(code);
        }
        offsets.clause_start.push_back(static_cast<std::uint32_t>(offsets.literals.size()));
    }
    const std::uint64_t n = top / 2 + 1;
    Formula<std::uint32_t> copy;
    copy.literals = DynArray<std::uint32_t>::filled(offsets.literals.size(), 0);
    std::copy(offsets.literals.begin(), offsets.literals.end(), copy.literals.begin());
    copy.clause_start = DynArray<std::uint32_t>::filled(offsets.clause_start.size(), 0);
    std::copy(offsets.clause_start.begin(), offsets.clause_start.end(), copy.clause_start.begin());
    ASSERT_TRUE(fits_packed_three(copy, n));
    const PackedThreeFormula<std::uint32_t> packed = to_packed_three(std::move(copy));
    ASSERT_EQ(packed.num_clauses(), codes.size());
    EXPECT_EQ(packed.max_length(), 3u);
    for (std::uint64_t c = 0; c < codes.size(); ++c) {
        ASSERT_EQ(packed.length(c), codes[c].size());
        const std::array<std::uint32_t, 3> got = packed.clause(c);
        for (std::uint64_t i = 0; i < 3; ++i) {
            EXPECT_EQ(got[i], i < codes[c].size() ? codes[c][i] : packed.padding) << c << " " << i;
        }
    }
    const Occurrences<std::uint32_t> want = build_occurrences(offsets, n);
    const Occurrences<std::uint32_t> have = build_occurrences(packed, n);
    EXPECT_TRUE(
        std::equal(want.start.begin(), want.start.end(), have.start.begin(), have.start.end()));
    EXPECT_TRUE(std::equal(want.clause_index.begin(), want.clause_index.end(),
                           have.clause_index.begin(), have.clause_index.end()));
    DynArray<std::uint8_t> assignment = DynArray<std::uint8_t>::zeroed(n);
    assignment[top / 2] = 1; // top - 1 true, top false
    const DynArray<std::uint8_t> want_counts =
        count_true_literals<std::uint8_t>(offsets, assignment);
    const DynArray<std::uint8_t> have_counts =
        count_true_literals<std::uint8_t>(packed, assignment);
    EXPECT_TRUE(
        std::equal(want_counts.begin(), want_counts.end(), have_counts.begin(), have_counts.end()));
}

// Clauses longer than 255 literals take the wide true-literal count; the decisions are
// those of an exact count.
TEST(KelvaneDifferential, LongClausesCountExactly) {
    std::mt19937_64 gen(7);
    for (int k = 0; k < 20; ++k) {
        const std::uint64_t n = 400;
        ClauseList clauses = mixed_formula(gen, n, 1500, 3);
        std::vector<std::int32_t> long_clause;
        for (std::int32_t v = 1; v <= 300; ++v) {
            long_clause.push_back((gen() & 1) != 0 ? v : -v);
        }
        long_clause.push_back(long_clause[17]); // a repeat the long-clause path must find
        clauses.push_back(long_clause);
        const satisfiability::Challenge challenge = make_challenge(n, clauses, gen());
        SCOPED_TRACE(testing::Message() << "formula " << k);
        expect_same(challenge, 3000);
        expect_same(challenge, 3000, /*wide=*/true);
    }
}

// A clause of 256 literals, all true under the all-true start (each variable occurs only
// positively): an 8-bit count would wrap to 0 and put a satisfied clause in the
// unsatisfied list. The wide count reports the start at once.
TEST(KelvaneDifferential, LongClauseFullyTrueIsSatisfied) {
    std::vector<std::int32_t> wide;
    for (std::int32_t v = 1; v <= 256; ++v) {
        wide.push_back(v);
    }
    ClauseList clauses{wide};
    for (std::int32_t v = 1; v < 256; ++v) {
        clauses.push_back({v, v + 1});
    }
    const satisfiability::Challenge challenge = make_challenge(256, clauses);
    ReportLog log;
    solve_challenge(challenge, log.callback(), nullptr);
    ASSERT_EQ(log.reports.size(), 2u);
    EXPECT_EQ(log.reports[1], std::vector<std::uint8_t>(256, 1));
    expect_same(challenge, 100);
}

// When the capped reference satisfies every clause, the full solve reports exactly its
// assignment.
TEST(KelvaneDifferential, FinalReportMatchesReference) {
    int compared = 0;
    for (std::uint8_t k = 0; k < 30; ++k) {
        satisfiability::Seed seed{};
        seed[0] = k;
        seed[5] = 9;
        const satisfiability::Challenge challenge =
            satisfiability::generate_instance(seed, {80, 4000});
        ReferenceSolver reference;
        const ReferenceResult expected =
            reference.solve(clause_list(challenge), 80, random::load_le64(seed.data()), 20000);
        if (!expected.satisfied) {
            continue;
        }
        ReportLog log;
        solve_challenge(challenge, log.callback(), nullptr);
        ++compared;
        ASSERT_EQ(log.reports.size(), 2u);
        EXPECT_EQ(log.reports[1], expected.assignment);
        EXPECT_TRUE(satisfiability::satisfies(challenge, log.reports[1].data(), 80));
    }
    EXPECT_GT(compared, 10);
}

} // namespace
} // namespace vek::kelvane::test
