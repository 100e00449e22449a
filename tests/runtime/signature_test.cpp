// The runtime signature: the same blocks executed give the same value in every process
// and on any mix of threads; a block executed twice leaves no trace.
#include "runtime/accounting.hpp"
#include "tests/runtime/fixture_calls.hpp"
#include "tests/runtime/word_lines.hpp"
#include "tests/support/process.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace vek::test {
namespace {

// One run: blocks of several functions, each executed once, plus the string loop.
void workload(const FixtureCalls& f) {
    f.forward(3);
    f.indirect(&add_values, 4, 5);
    f.length("signature");
}

// Takes a number of threads; in a fresh child, runs the workload on that many threads at
// once and reports the fuel charged and the final signature.
std::vector<std::uint64_t> run_on_threads(unsigned threads) {
    const ProcessRun outcome = run_in_child([threads] {
        const FixtureLibrary library(optimised_fixture);
        const FixtureCalls calls(library);
        library.fuel() = INT64_MAX;
        std::atomic<unsigned> waiting{threads};
        std::vector<std::thread> running;
        for (unsigned i = 0; i < threads; ++i) {
            running.emplace_back([&] {
                waiting.fetch_sub(1);
                while (waiting.load() != 0) {
                }
                workload(calls);
            });
        }
        for (std::thread& t : running) {
            t.join();
        }
        return encode(
            {static_cast<std::uint64_t>(INT64_MAX - library.fuel()), library.signature()});
    });
    EXPECT_TRUE(outcome.exited && outcome.status == 0);
    return decode(outcome.out);
}

TEST(Signature, TheSameRunGivesTheSameValueInEveryProcess) {
    const std::vector<std::uint64_t> first = run_on_threads(1);
    const std::vector<std::uint64_t> second = run_on_threads(1);
    ASSERT_EQ(first.size(), 2U);
    EXPECT_EQ(first, second);
    EXPECT_NE(first[1], accounting::signature_load_value);
}

TEST(Signature, ThreadsRunningAtOnceCombineAsIfOneAfterAnother) {
    const std::vector<std::uint64_t> once = run_on_threads(1);
    const std::vector<std::uint64_t> twice = run_on_threads(2);
    const std::vector<std::uint64_t> three_times = run_on_threads(3);
    ASSERT_EQ(once.size(), 2U);
    ASSERT_EQ(twice.size(), 2U);
    ASSERT_EQ(three_times.size(), 2U);
    EXPECT_EQ(twice[0], 2 * once[0]);
    EXPECT_EQ(three_times[0], 3 * once[0]);
    // Only blocks executed an odd number of times count.
    EXPECT_EQ(twice[1], accounting::signature_load_value);
    EXPECT_EQ(three_times[1], once[1]);
}

TEST(Signature, ABlockExecutedTwiceLeavesNoTrace) {
    const ProcessRun outcome = run_in_child([] {
        const FixtureLibrary library(optimised_fixture);
        const FixtureCalls calls(library);
        const std::uint64_t before = library.signature();
        calls.forward(1); // one block
        const std::uint64_t after_once = library.signature();
        calls.forward(2);
        return encode({before, after_once, library.signature()});
    });
    const std::vector<std::uint64_t> words = decode(outcome.out);
    ASSERT_EQ(words.size(), 3U);
    EXPECT_NE(words[1], words[0]);
    EXPECT_EQ(words[2], words[0]);
}

// The string loop's block runs once per byte, and every other block of a non-empty count
// runs once: the loop's constant leaves a trace only for an odd length, whatever the
// number of trips, so all even lengths move the signature alike, all odd ones alike, and
// the two differ.
TEST(Signature, ALoopLeavesATraceOnlyForAnOddNumberOfTrips) {
    constexpr std::size_t even[] = {2, 6, 1000};
    constexpr std::size_t odd[] = {1, 3, 7, 1001};
    const ProcessRun outcome = run_in_child([&] {
        const FixtureLibrary library(optimised_fixture);
        const FixtureCalls calls(library);
        library.fuel() = INT64_MAX;
        std::vector<std::uint64_t> moves;
        for (const auto* group : {&even[0], &odd[0]}) {
            const std::size_t count = group == even ? std::size(even) : std::size(odd);
            for (std::size_t i = 0; i < count; ++i) {
                const std::string text(group[i], 'v');
                const std::uint64_t before = library.signature();
                calls.length(text.c_str());
                moves.push_back(library.signature() ^ before);
            }
        }
        return encode(moves);
    });
    ASSERT_TRUE(outcome.exited && outcome.status == 0) << outcome.out << outcome.err;
    const std::vector<std::uint64_t> moves = decode(outcome.out);
    ASSERT_EQ(moves.size(), std::size(even) + std::size(odd));
    const std::uint64_t* odd_moves = moves.data() + std::size(even);
    for (std::size_t i = 1; i < std::size(even); ++i) {
        EXPECT_EQ(moves[i], moves[0]) << "length " << even[i];
    }
    for (std::size_t i = 1; i < std::size(odd); ++i) {
        EXPECT_EQ(odd_moves[i], odd_moves[0]) << "length " << odd[i];
    }
    EXPECT_NE(odd_moves[0], moves[0]);
}

} // namespace
} // namespace vek::test
