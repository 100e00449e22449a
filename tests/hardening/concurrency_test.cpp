// entry_point from eight threads at once, each on its own instance: every thread gets the
// reports it gets alone, and the shared words add up exactly as if the calls had run one
// after another (fuel charged is the sum of the single runs, the signature the XOR of
// their contributions), because the plug-in charges per-thread counters and moves them
// into the shared words with single atomic operations.
#include "challenges/satisfiability/generate_instance.hpp"
#include "entry/include/boundary/names.hpp"
#include "tests/entry/plugin_fixture.hpp"
#include "tests/support/entry_call.hpp"

#include <latch>
#include <optional>
#include <thread>

namespace vek::test {
namespace {

using satisfiability::Challenge;

constexpr int thread_count = 8;
constexpr int rounds = 30;
constexpr std::int64_t budget = std::int64_t{1} << 62;

struct Job {
    Challenge challenge;
    std::optional<std::string> hyperparameters;
};

// Generated instances of different sizes and densities, one whose unit clauses
// contradict each other (the solve ends after the baseline), one that fails part-way (a
// literal out of range unwinds through the solver) and one whose text is rejected before
// the solver runs.
std::vector<Job> make_jobs() {
    std::vector<Job> jobs;
    for (int i = 0; i < thread_count - 3; ++i) {
        satisfiability::Seed seed{};
        seed[0] = static_cast<std::uint8_t>(i + 1);
        seed[9] = 0x5a;
        const satisfiability::InstanceParameters parameters{
            static_cast<std::uint64_t>(40 + 25 * i), static_cast<std::uint32_t>(3400 + 100 * i)};
        jobs.push_back({satisfiability::generate_instance(seed, parameters), R"({"job":1})"});
    }
    jobs.push_back({make_challenge(4, {{3, 4}, {1}, {-1, 2}, {-2, -4}, {-3}, {4}}), "{}"});
    jobs.push_back({make_challenge(5, {{1, -2}, {3}, {-3, 4, 9}}), std::nullopt});
    jobs.push_back({make_challenge(5, {{1, 2}}), R"({"unclosed":)"});
    return jobs;
}

struct LoneRun {
    EntryOutcome result;
    std::int64_t fuel = 0;
    std::uint64_t signature = 0; // the XOR this run folded into __runtime_signature
    std::int64_t total_memory = 0;
    std::int64_t current_memory = 0; // what stays counted, such as a returned error value
};

void expect_same(const EntryOutcome& got, const EntryOutcome& alone) {
    EXPECT_EQ(got.reports, alone.reports);
    EXPECT_EQ(got.error, alone.error);
}

TEST(Concurrency, EightThreadsGetTheirLoneResultsAndTheCountersAddUp) {
    const host::Counters& counters = plugin().counters();
    if (counters.fuel_remaining == nullptr || counters.runtime_signature == nullptr ||
        counters.curr_memory_usage == nullptr || counters.total_memory_usage == nullptr) {
        GTEST_SKIP() << "the plug-in exports no accounting counters";
    }
    const std::vector<Job> jobs = make_jobs();

    std::vector<LoneRun> alone(jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        *counters.fuel_remaining = budget;
        const std::uint64_t signature = *counters.runtime_signature;
        const std::int64_t total = *counters.total_memory_usage;
        const std::int64_t current = *counters.curr_memory_usage;
        alone[i].result =
            call_entry(plugin().entry_point(), jobs[i].challenge, jobs[i].hyperparameters);
        alone[i].fuel = budget - *counters.fuel_remaining;
        alone[i].signature = signature ^ *counters.runtime_signature;
        alone[i].total_memory = *counters.total_memory_usage - total;
        alone[i].current_memory = *counters.curr_memory_usage - current;
    }
    if (alone[0].fuel == 0) {
        GTEST_SKIP() << "the plug-in was built without the accounting pass";
    }
    std::int64_t fuel_sum = 0;
    std::uint64_t signature_xor = 0;
    std::int64_t memory_sum = 0;
    std::int64_t current_sum = 0;
    for (const LoneRun& r : alone) {
        fuel_sum += r.fuel;
        signature_xor ^= r.signature;
        memory_sum += r.total_memory;
        current_sum += r.current_memory;
    }
    // The mix must cover solved instances, an unsolved one and both kinds of error.
    for (int i = 0; i < thread_count - 3; ++i) {
        ASSERT_EQ(alone[i].result.reports.size(), 2u) << "job " << i << " was not solved";
    }
    ASSERT_EQ(alone[thread_count - 3].result.reports.size(), 1u);
    ASSERT_EQ(alone[thread_count - 1].result.error, names::panic_message);
    ASSERT_TRUE(alone[thread_count - 1].result.reports.empty());
    ASSERT_EQ(alone[thread_count - 2].result.error, names::panic_message);
    ASSERT_EQ(alone[thread_count - 2].result.reports.size(), 1u);

    const std::uint64_t live = tracking_report().live_blocks;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        *counters.fuel_remaining = budget;
        const std::uint64_t signature = *counters.runtime_signature;
        const std::int64_t current = *counters.curr_memory_usage;
        const std::int64_t total = *counters.total_memory_usage;
        std::vector<EntryOutcome> results(jobs.size());
        std::latch start(thread_count);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                results[i] =
                    call_entry(plugin().entry_point(), jobs[i].challenge, jobs[i].hyperparameters);
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            SCOPED_TRACE("thread " + std::to_string(i));
            expect_same(results[i], alone[i].result);
        }
        EXPECT_EQ(budget - *counters.fuel_remaining, fuel_sum);
        EXPECT_EQ(*counters.runtime_signature, signature ^ signature_xor);
        EXPECT_EQ(*counters.total_memory_usage - total, memory_sum);
        EXPECT_EQ(*counters.curr_memory_usage, current + current_sum);
        expect_clean_allocator(live);
        if (HasFailure()) {
            return;
        }
    }
}

} // namespace
} // namespace vek::test
