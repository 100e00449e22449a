// The budget: exact exhaustion, the exhaustion line and status, budgets the host may write.
#include "entry/include/boundary/names.hpp"
#include "runtime/accounting.hpp"
#include "tests/runtime/fixture_calls.hpp"
#include "tests/runtime/word_lines.hpp"
#include "tests/support/process.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vek::test {
namespace {

constexpr std::uint64_t two_to_63 = std::uint64_t{1} << 63;

std::string exhaustion_line(std::uint64_t signature) {
    return "\n" + std::string(names::exhaustion_line_key) + std::to_string(signature) + "\n";
}

// Two steps that each flush at their own return.
void first_step(const FixtureCalls& f) {
    f.forward(1);
}
void second_step(const FixtureCalls& f) {
    f.length("abc");
}

// Takes a budget (any 64-bit pattern); in a fresh child, writes it, runs both steps and
// reports the fuel left and the signature.
ProcessRun run_steps(std::uint64_t budget) {
    return run_in_child([budget] {
        const FixtureLibrary library(optimised_fixture);
        const FixtureCalls calls(library);
        library.fuel() = static_cast<std::int64_t>(budget);
        first_step(calls);
        second_step(calls);
        return encode({static_cast<std::uint64_t>(library.fuel()), library.signature()});
    });
}

// What the two steps charge, and the signature after the first one, from a run that does
// not run out.
struct Reference {
    std::int64_t charge;
    std::uint64_t signature_after_first;
};

Reference reference_run() {
    const ProcessRun outcome = run_in_child([] {
        const FixtureLibrary library(optimised_fixture);
        const FixtureCalls calls(library);
        library.fuel() = INT64_MAX;
        first_step(calls);
        const std::uint64_t after_first = library.signature();
        second_step(calls);
        return encode({static_cast<std::uint64_t>(INT64_MAX - library.fuel()), after_first});
    });
    EXPECT_TRUE(outcome.exited && outcome.status == 0);
    const std::vector<std::uint64_t> words = decode(outcome.out);
    EXPECT_EQ(words.size(), 2U);
    return {static_cast<std::int64_t>(words.at(0)), words.at(1)};
}

TEST(Exhaustion, AHostThatNeverWritesTheBudgetGetsTenThousand) {
    const ProcessRun outcome = run_in_child([] {
        const FixtureLibrary library(optimised_fixture);
        return encode({static_cast<std::uint64_t>(library.fuel())});
    });
    EXPECT_EQ(outcome.out, encode({10000}));
}

TEST(Exhaustion, TheExactChargeAsBudgetEndsAtZero) {
    const Reference reference = reference_run();
    ASSERT_GT(reference.charge, 0);
    const ProcessRun outcome = run_steps(static_cast<std::uint64_t>(reference.charge));
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 0);
    const std::vector<std::uint64_t> words = decode(outcome.out);
    ASSERT_EQ(words.size(), 2U);
    EXPECT_EQ(words[0], 0U);
}

TEST(Exhaustion, OneUnitLessPrintsTheSignatureFlushedSoFarAndExits87) {
    const Reference reference = reference_run();
    const ProcessRun outcome = run_steps(static_cast<std::uint64_t>(reference.charge - 1));
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, names::fuel_exhausted_status);
    // The second step's flush crosses zero: its own signature is not folded in yet.
    EXPECT_EQ(outcome.out, exhaustion_line(reference.signature_after_first));
}

TEST(Exhaustion, BudgetsThatEndTheProcessAtTheFirstPositiveFlush) {
    // 0 is used up; 2^63 and above read as negative, and 2^63 minus a small charge would
    // wrap to a large positive value if the result were tested instead of the operands.
    for (const std::uint64_t budget :
         {std::uint64_t{0}, two_to_63, two_to_63 + 5, ~std::uint64_t{0}}) {
        SCOPED_TRACE(budget);
        const ProcessRun outcome = run_steps(budget);
        ASSERT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.status, names::fuel_exhausted_status);
        EXPECT_EQ(outcome.out, exhaustion_line(accounting::signature_load_value));
    }
}

TEST(Exhaustion, FlushesWithNothingPendingNeverExhaust) {
    const ProcessRun outcome = run_in_child([] {
        const FixtureLibrary library(optimised_fixture);
        const FixtureCalls calls(library);
        library.fuel() = 0;
        calls.constant();
        calls.constant();
        return encode({static_cast<std::uint64_t>(library.fuel()), library.signature()});
    });
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, encode({0, accounting::signature_load_value}));
}

// Set in the child before its budget runs out; an exit handler then runs charged code.
const FixtureCalls* exit_time_calls = nullptr;

TEST(Exhaustion, ChargedCodeInExitHandlersDoesNotReportTwice) {
    const ProcessRun outcome = run_in_child([] {
        static const FixtureLibrary library(optimised_fixture);
        static const FixtureCalls calls(library);
        exit_time_calls = &calls;
        std::atexit([] { exit_time_calls->forward(2); });
        library.fuel() = 0;
        calls.forward(1);
        return std::string("not exhausted");
    });
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, names::fuel_exhausted_status);
    EXPECT_EQ(outcome.out, exhaustion_line(accounting::signature_load_value));
}

} // namespace
} // namespace vek::test
