// The flip budget, the driver's end conditions, and whole solves: in process and
// through the shipped plug-in.
#include "algorithms/src/satisfiability/kelvane/driver.hpp"
#include "algorithms/src/satisfiability/kelvane/flip_budget.hpp"
#include "algorithms/src/satisfiability/kelvane/mod.hpp"
#include "algorithms/src/satisfiability/kelvane/prepare.hpp"
#include "challenges/satisfiability/generate_instance.hpp"
#include "entry/include/boundary/names.hpp"
#include "host/core/plugin.hpp"
#include "tests/algorithms/kelvane_support.hpp"
#include "tests/support/entry_call.hpp"
#include "tests/support/tracking_allocator.hpp"

#include <gtest/gtest.h>

namespace vek::kelvane::test {
namespace {

// The expected values at ratio 420 fit (10^10 - 9400 n) / 310 with the fraction dropped: for n =
// 1000000 that is 600000000 / 310 = 1935483. At ratio 0 the value fits (10^10 - 1000 n) / 100, so
// n = 5 gives 99999950.
TEST(KelvaneBudget, Examples) {
    EXPECT_EQ(max_flips(clause_ratio(42000, 10000), 10000), 31954838u);
    EXPECT_EQ(max_flips(420.0, 1063829), 23u); // 7400 / 310
    // One variable more takes the numerator from 7400 to -2000, and a negative budget must come
    // out as 0 instead of wrapping to a huge unsigned count.
    EXPECT_EQ(max_flips(420.0, 1063830), 0u);
    EXPECT_EQ(max_flips(420.0, 100000000), 0u); // far negative
    EXPECT_EQ(max_flips(clause_ratio(0, 5), 5), 99999950u);
    EXPECT_EQ(max_flips(420.0, 1000000), 1935483u);
}

// Equal arguments give equal seeds, which lets Deterministic build the same challenge twice. Among
// the seed bytes only byte 0 varies between instances.
satisfiability::Challenge generated(std::uint8_t k, std::uint64_t n, std::uint32_t density) {
    satisfiability::Seed seed{};
    seed[0] = k;
    seed[31] = 0x5a;
    return satisfiability::generate_instance(seed, {n, density});
}

// Each call prepares the challenge afresh, so runs with different budgets start from the same
// state and follow the same flips. If preparation finds the formula unsatisfiable, the visitor
// does not run, the expectation fails and the default outcome is returned.
SearchOutcome search_with_budget(const satisfiability::Challenge& challenge, std::uint64_t budget) {
    SearchOutcome outcome;
    EXPECT_TRUE(
        prepare_search(challenge, [&](auto& s, double) { outcome = run_search(s, budget); }));
    return outcome;
}

TEST(KelvaneDriver, BudgetIsTestedBeforeEmptiness) {
    int tested = 0;
    // Not every seed gives a usable run, so up to ten are tried to find three.
    for (std::uint8_t k = 0; k < 10 && tested < 3; ++k) {
        const satisfiability::Challenge challenge = generated(k, 120, 4000);
        const SearchOutcome free_run = search_with_budget(challenge, 1000000);
        if (!free_run.satisfied || free_run.flips < 2) {
            continue;
        }
        ++tested;
        // With a budget of exactly this many flips, the last clause becomes satisfied but the
        // budget check ends the search before the empty unsatisfied list is noticed. One unit more
        // lets the search see it, without another flip.
        const std::uint64_t last = free_run.flips; // the step that satisfies the last clause
        const SearchOutcome at_budget = search_with_budget(challenge, last);
        EXPECT_FALSE(at_budget.satisfied);
        EXPECT_EQ(at_budget.flips, last);
        const SearchOutcome one_more = search_with_budget(challenge, last + 1);
        EXPECT_TRUE(one_more.satisfied);
        EXPECT_EQ(one_more.flips, last);
    }
    EXPECT_EQ(tested, 3);
}

TEST(KelvaneDriver, SatisfiedStartTakesNoStep) {
    // Only positive occurrences: every variable starts true, every clause is satisfied.
    const satisfiability::Challenge challenge = make_challenge(3, {{1, 2}, {2, 3}});
    // Budget 0 ends the search before it looks at the clauses, so even a satisfied start is
    // reported as not satisfied.
    EXPECT_FALSE(search_with_budget(challenge, 0).satisfied);
    const SearchOutcome outcome = search_with_budget(challenge, 5);
    EXPECT_TRUE(outcome.satisfied);
    EXPECT_EQ(outcome.flips, 0u);
}

struct SolveCase {
    const char* name;
    ClauseList clauses;
    std::uint64_t n;
    std::size_t reports; // including the baseline
};

// One report means only the all-zero baseline was sent; two mean an assignment followed it. In the
// units case, 1 forces 2 and 2 forces 3, so no clause is left, yet the assignment must still be
// reported.
TEST(KelvaneSolve, ReportCounts) {
    const SolveCase cases[] = {
        {"first clause empty", {{}, {1, 2}}, 2, 1},
        {"contradicting units", {{1}, {-1}}, 1, 1},
        {"all fixed by units, clauses gone", {{1}, {-1, 2}, {-2, 3}}, 3, 2},
        {"no clauses, budget left", {}, 5, 2},
        {"no clauses, budget 0 (10^7 variables)", {}, 10000000, 1},
        {"satisfied start", {{1, 2}, {2, 3}}, 3, 2},
    };
    for (const SolveCase& k : cases) {
        // A callback that refuses reports must change neither the number of reports nor the null
        // result.
        for (bool refuse : {false, true}) {
            const satisfiability::Challenge challenge = make_challenge(k.n, k.clauses);
            ReportLog log;
            log.fail_every_report = refuse;
            EXPECT_EQ(solve_challenge(challenge, log.callback(), nullptr), nullptr);
            ASSERT_EQ(log.reports.size(), k.reports) << k.name;
            EXPECT_EQ(log.reports[0], std::vector<std::uint8_t>(k.n, 0)) << k.name;
            // The check uses the challenge's own clauses, so values fixed by simplification are
            // tested too.
            if (k.reports == 2) {
                EXPECT_TRUE(satisfiability::satisfies(challenge, log.reports[1].data(), k.n))
                    << k.name;
            }
        }
    }
}

// The baseline goes out before the input is examined, so it arrives even when the solve throws.
// With no variables it is an empty vector.
TEST(KelvaneSolve, FailuresComeAfterTheBaseline) {
    const std::pair<SolveCase, const char*> cases[] = {
        {{"no variables", {}, 0, 1}, "division by zero"},
        {{"literal beyond range", {{1, 2}, {3, 5}}, 4, 1}, "index out of range"},
    };
    for (const auto& [k, message] : cases) {
        const satisfiability::Challenge challenge = make_challenge(k.n, k.clauses);
        ReportLog log;
        try {
            solve_challenge(challenge, log.callback(), nullptr);
            // Without this, a solve that returned normally would skip the message check unnoticed.
            ADD_FAILURE() << k.name << " did not fail";
        } catch (const Failure& failure) {
            EXPECT_STREQ(failure.what, message);
        }
        ASSERT_EQ(log.reports.size(), 1u) << k.name;
        EXPECT_EQ(log.reports[0].size(), k.n);
    }
}

TEST(KelvaneSolve, ReleasesEverythingOnEveryPath) {
    vek::test::reset_tracking();
    {
        const satisfiability::Challenge challenge = generated(3, 150, 3000);
        // Sampled once the challenge exists, so blocks it holds do not count as leaks. The inner
        // scope destroys it before the final check for zero live blocks.
        const std::uint64_t live = vek::test::tracking_report().live_blocks;
        ReportLog log;
        solve_challenge(challenge, log.callback(), nullptr);
        EXPECT_EQ(vek::test::tracking_report().live_blocks, live);
        const std::uint64_t requests = vek::test::tracking_report().requests;
        int refused = 0;
        // Refuse the k-th request of a solve: the failure unwinds and releases all.
        for (std::uint64_t k = 0; k < 40; ++k) {
            vek::test::refuse_from(k);
            const std::uint64_t before = vek::test::tracking_report().requests;
            try {
                solve_challenge(challenge, log.callback(), nullptr);
            } catch (const vek::test::AllocationRefused&) {
                ++refused;
            }
            // Refusal is switched off before anything else runs, so it cannot reach beyond the
            // solve under test.
            vek::test::refuse_from(UINT64_MAX);
            EXPECT_EQ(vek::test::tracking_report().live_blocks, live) << k;
            // The request counter is cumulative, hence the difference. A solve making 5 requests
            // uses indices 0 to 4, so at k = 5 nothing was refused and larger k would add nothing.
            if (vek::test::tracking_report().requests - before <= k) {
                break; // the solve makes fewer requests than k
            }
        }
        EXPECT_GT(requests, 0u);
        EXPECT_GT(refused, 5);
    }
    EXPECT_TRUE(vek::test::tracking_report().violations.empty());
    EXPECT_EQ(vek::test::tracking_report().live_blocks, 0u);
}

std::vector<std::vector<std::uint8_t>> reports_of(const satisfiability::Challenge& challenge) {
    ReportLog log;
    solve_challenge(challenge, log.callback(), nullptr);
    return log.reports;
}

TEST(KelvaneSolve, Deterministic) {
    int solved = 0;
    for (std::uint8_t k = 0; k < 6; ++k) {
        const satisfiability::Challenge a = generated(k, 200, 3800);
        const satisfiability::Challenge b = generated(k, 200, 3800);
        // The same clauses under a seed that differs only in bytes 8..31.
        satisfiability::Challenge c = make_challenge(200, clause_list(a));
        c.seed = a.seed;
        for (int i = 8; i < 32; ++i) {
            // The cast keeps the low byte of 0x11 * i, which is nonzero for every i from 8 to 31
            // (i = 16 gives 0x10), so each of these bytes really changes. Equal reports then show
            // that the solver draws on the first eight bytes alone.
            c.seed[i] = static_cast<std::uint8_t>(c.seed[i] ^ (0x11 * i));
        }
        const auto reports = reports_of(a);
        EXPECT_EQ(reports, reports_of(b));
        EXPECT_EQ(reports, reports_of(c));
        solved += reports.size() == 2 ? 1 : 0;
    }
    // At least one instance must be solved, or only baselines would have been compared.
    EXPECT_GT(solved, 0);
}

TEST(KelvanePlugin, SameReportsAsInProcess) {
    vek::host::Plugin plugin(VEK_PLUGIN_PATH);
    // The counter is written through this pointer next, so a null one must stop the test here.
    ASSERT_NE(plugin.counters().fuel_remaining, nullptr);
    *plugin.counters().fuel_remaining = INT64_MAX;
    for (std::uint8_t k = 0; k < 4; ++k) {
        const satisfiability::Challenge challenge = generated(k, 300, 3800);
        const auto expected = reports_of(challenge);
        const auto plain = vek::test::call_entry(plugin.entry_point(), challenge, std::nullopt);
        // The extra map must leave the reports unchanged.
        const auto with_map = vek::test::call_entry(plugin.entry_point(), challenge,
                                                    std::string(R"({"noise": 0.9})"));
        EXPECT_FALSE(plain.failed);
        EXPECT_EQ(plain.reports, expected);
        EXPECT_EQ(with_map.reports, expected);
    }
    // Literal 5 is out of range for 4 variables. Across the plug-in boundary the failure arrives
    // as an error result instead of an exception, with the baseline already delivered.
    const auto failed =
        vek::test::call_entry(plugin.entry_point(), make_challenge(4, {{5}}), std::nullopt);
    ASSERT_TRUE(failed.failed);
    EXPECT_EQ(failed.error, names::panic_message);
    EXPECT_EQ(failed.reports, (std::vector<std::vector<std::uint8_t>>{{0, 0, 0, 0}}));
}

} // namespace
} // namespace vek::kelvane::test
