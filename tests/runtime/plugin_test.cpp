// The accounting of the built plug-in, seen through the host loader.
#include "challenges/satisfiability/generate_instance.hpp"
#include "entry/include/boundary/names.hpp"
#include "host/core/plugin.hpp"
#include "runtime/accounting.hpp"
#include "tests/runtime/word_lines.hpp"
#include "tests/support/entry_call.hpp"
#include "tests/support/process.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace vek::test {
namespace {

satisfiability::Challenge small_instance() {
    satisfiability::Seed seed{};
    seed[0] = 7;
    return satisfiability::generate_instance(seed, {60, 4200});
}

std::vector<std::uint64_t> counter_words(const host::Counters& c) {
    return {static_cast<std::uint64_t>(*c.fuel_remaining), *c.runtime_signature,
            static_cast<std::uint64_t>(*c.curr_memory_usage),
            static_cast<std::uint64_t>(*c.total_memory_usage),
            static_cast<std::uint64_t>(*c.max_memory_usage)};
}

// Takes a plug-in path, a budget (or none, to keep the load value) and a number of solves;
// in a fresh child, loads the plug-in, reports its counters as loaded, writes the budget,
// solves the small instance that many times and reports the counters again.
ProcessRun solve_in_child(const char* path, std::optional<std::int64_t> budget, int solves) {
    return run_in_child([=] {
        const satisfiability::Challenge challenge = small_instance();
        const host::Plugin plugin(path);
        std::vector<std::uint64_t> words = counter_words(plugin.counters());
        if (budget) {
            *plugin.counters().fuel_remaining = *budget;
        }
        for (int i = 0; i < solves; ++i) {
            call_entry(plugin.entry_point(), challenge, std::nullopt);
        }
        for (const std::uint64_t w : counter_words(plugin.counters())) {
            words.push_back(w);
        }
        return encode(words);
    });
}

// The fuel one solve charges, from a run with the largest budget.
std::int64_t charge_of_one_solve() {
    const ProcessRun outcome = solve_in_child(VEK_PLUGIN_PATH, INT64_MAX, 1);
    const std::vector<std::uint64_t> words = decode(outcome.out);
    EXPECT_EQ(words.size(), 10U);
    return INT64_MAX - static_cast<std::int64_t>(words.at(5));
}

TEST(PluginAccounting, LoadingChangesNoCounter) {
    const ProcessRun outcome = solve_in_child(VEK_PLUGIN_PATH, std::nullopt, 0);
    ASSERT_TRUE(outcome.exited && outcome.status == 0);
    const std::vector<std::uint64_t> expected = {10000, accounting::signature_load_value, 0, 0, 0};
    const std::vector<std::uint64_t> words = decode(outcome.out);
    ASSERT_EQ(words.size(), 10U);
    EXPECT_EQ(std::vector<std::uint64_t>(words.begin(), words.begin() + 5), expected);
    EXPECT_EQ(std::vector<std::uint64_t>(words.begin() + 5, words.end()), expected);
}

TEST(PluginAccounting, TwoSolvesDrawOnOneBudgetAndExtendOneSignature) {
    const std::int64_t charge = charge_of_one_solve();
    ASSERT_GT(charge, 0);
    const ProcessRun outcome = solve_in_child(VEK_PLUGIN_PATH, INT64_MAX, 2);
    ASSERT_TRUE(outcome.exited && outcome.status == 0);
    const std::vector<std::uint64_t> words = decode(outcome.out);
    ASSERT_EQ(words.size(), 10U);
    EXPECT_EQ(INT64_MAX - static_cast<std::int64_t>(words[5]), 2 * charge);
    // The same blocks twice: each constant cancels itself.
    EXPECT_EQ(words[6], accounting::signature_load_value);
    // All storage was released; both solves counted their allocations.
    EXPECT_EQ(static_cast<std::int64_t>(words[7]), 0);
    EXPECT_GT(words[8], 0U);
}

TEST(PluginAccounting, TheExactChargeCompletesAndOneLessEndsTheProcess) {
    const std::int64_t charge = charge_of_one_solve();
    const ProcessRun exact = solve_in_child(VEK_PLUGIN_PATH, charge, 1);
    ASSERT_TRUE(exact.exited);
    EXPECT_EQ(exact.status, 0);
    const std::vector<std::uint64_t> words = decode(exact.out);
    ASSERT_EQ(words.size(), 10U);
    EXPECT_EQ(words[5], 0U);

    const ProcessRun short_by_one = solve_in_child(VEK_PLUGIN_PATH, charge - 1, 1);
    ASSERT_TRUE(short_by_one.exited);
    EXPECT_EQ(short_by_one.status, names::fuel_exhausted_status);
    // The child's own report never comes: the line is all it wrote.
    EXPECT_TRUE(std::regex_match(
        short_by_one.out, std::regex("\n" + std::string(names::exhaustion_line_key) + "[0-9]+\n")))
        << short_by_one.out;
}

// Only when the plain twin is built (VEK_BUILD_PLAIN_PLUGIN).
#ifdef VEK_PLAIN_PLUGIN_PATH
TEST(PluginAccounting, ThePlainBuildChargesNothing) {
    const ProcessRun outcome = solve_in_child(VEK_PLAIN_PLUGIN_PATH, 5, 1);
    ASSERT_TRUE(outcome.exited && outcome.status == 0);
    const std::vector<std::uint64_t> words = decode(outcome.out);
    ASSERT_EQ(words.size(), 10U);
    EXPECT_EQ(words[5], 5U);
    EXPECT_EQ(words[6], accounting::signature_load_value);
    EXPECT_EQ(words[8], 0U);
}
#endif

} // namespace
} // namespace vek::test
