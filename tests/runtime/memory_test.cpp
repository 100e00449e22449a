// The memory counters, kept by the sequences around the fixture's allocator calls.
#include "tests/runtime/fixture_calls.hpp"
#include "tests/runtime/word_lines.hpp"
#include "tests/support/process.hpp"
#include "tests/support/tracking_allocator.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace vek::test {
namespace {

std::vector<std::uint64_t> memory_words(const FixtureLibrary& library) {
    const CounterValues c = library.counters();
    // A negative count wraps modulo 2^64 here, so -32 becomes 2^64 - 32, which the decimal text
    // carries back unchanged.
    return {static_cast<std::uint64_t>(c.current), static_cast<std::uint64_t>(c.total),
            static_cast<std::uint64_t>(c.peak)};
}

// Takes a body; runs it in a fresh child and returns the body's words.
std::vector<std::uint64_t> in_child(
    const std::function<std::vector<std::uint64_t>(const FixtureLibrary&, const FixtureCalls&)>&
        body) {
    // The library is loaded inside the child, so a body starts from the counters' load values
    // whatever ran before it, and its words come back as the child's output text.
    const ProcessRun outcome = run_in_child([&] {
        const FixtureLibrary library(optimised_fixture);
        const FixtureCalls calls(library);
        return encode(body(library, calls));
    });
    // EXPECT rather than ASSERT, since ASSERT needs a function that returns void; after a failed
    // child, decode still runs on whatever text came back.
    EXPECT_TRUE(outcome.exited && outcome.status == 0) << outcome.out;
    return decode(outcome.out);
}

TEST(MemoryCounters, AllocateReleaseGrowAndShrink) {
    // current, total, peak after each step; the peak is the usage before an allocation.
    const std::vector<std::uint64_t> expected = {
        100, 100, 0,   // allocate 100
        150, 150, 100, // allocate 50
        50,  150, 100, // release the 100
        80,  180, 100, // grow the 50 to 80 (usage before: 50)
        20,  180, 100, // shrink it to 20
        0,   180, 100, // release it
    };
    const std::vector<std::uint64_t> seen =
        in_child([](const FixtureLibrary& library, const FixtureCalls& f) {
            std::vector<std::uint64_t> words;
            // Appends current, total and peak, in that order, so the calls below must match the
            // rows of expected one for one.
            const auto record = [&] {
                for (const std::uint64_t w : memory_words(library)) {
                    words.push_back(w);
                }
            };
            void* hundred = f.allocate(100);
            record();
            void* fifty = f.allocate_zeroed(50);
            record();
            f.release(hundred, 100, 8);
            record();
            // Only the difference counts: 30 bytes more take current from 50 to 80 and total from
            // 150 to 180.
            void* grown = f.reallocate(fifty, 50, 80);
            record();
            // Shrinking by 60 lowers current from 80 to 20; total counts only what is added and
            // stays 180.
            void* shrunk = f.reallocate(grown, 80, 20);
            record();
            f.release(shrunk, 20, 8);
            record();
            return words;
        });
    EXPECT_EQ(seen, expected);
}

// The usage before the only allocation is 0, so the peak stays 0 although 4096 bytes were held for
// a while.
TEST(MemoryCounters, OneBufferAllocatedAndReleasedLeavesPeakZero) {
    const std::vector<std::uint64_t> seen =
        in_child([](const FixtureLibrary& library, const FixtureCalls& f) {
            f.release(f.allocate(4096), 4096, 8);
            return memory_words(library);
        });
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{0, 4096, 0}));
}

TEST(MemoryCounters, ZeroByteRequestsNeitherCountNorReachTheHost) {
    const std::vector<std::uint64_t> seen =
        in_child([](const FixtureLibrary& library, const FixtureCalls& f) {
            reset_tracking();
            std::vector<std::uint64_t> words = memory_words(library);
            words.push_back(f.empty_arrays());
            // Read after empty_arrays, so a request or release that it passed on to the host would
            // show in the last two words.
            const AllocatorReport report = tracking_report();
            words.push_back(report.requests);
            words.push_back(report.releases);
            return words;
        });
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{0, 0, 0, 0, 0, 0}));
}

// The counters rise before the host is asked and are not lowered when it refuses, so 64 bytes stay
// in current and total.
TEST(MemoryCounters, ARefusedAllocationStillCounts) {
    const std::vector<std::uint64_t> seen =
        in_child([](const FixtureLibrary& library, const FixtureCalls& f) {
            refuse_from(0);
            std::uint64_t refused_size = 0;
            try {
                // A call that did not throw would leave refused_size at 0 and fail the comparison
                // with 64.
                f.allocate(64);
            } catch (const AllocationRefused& refused) {
                refused_size = refused.size;
            }
            std::vector<std::uint64_t> words = memory_words(library);
            words.push_back(refused_size);
            return words;
        });
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{64, 64, 0, 64}));
}

// The text is not made through the fixture's allocate, so no counter rose for it, and releasing
// its 32 bytes of room takes current from 0 to -32.
TEST(MemoryCounters, ReleasingAHostMadeTextLowersTheCurrentUsage) {
    const std::vector<std::uint64_t> seen =
        in_child([](const FixtureLibrary& library, const FixtureCalls& f) {
            char* text = make_host_text("{}", 32);
            f.release(text, 32, 1);
            std::vector<std::uint64_t> words = memory_words(library);
            words.push_back(tracking_report().violations.size());
            return words;
        });
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{static_cast<std::uint64_t>(-32), 0, 0, 0}));
}

TEST(MemoryCounters, TheSequencesChargeNoFuel) {
    const std::vector<std::uint64_t> seen =
        in_child([](const FixtureLibrary& library, const FixtureCalls& f) {
            // The allocation functions' only charged operations are the null test and its
            // branch; the release function has none.
            library.fuel() = 1000;
            f.release(f.allocate(16), 16, 8);
            // Fuel falls from 1000 to 998: two operations charged by allocate and none by release.
            return std::vector<std::uint64_t>{static_cast<std::uint64_t>(1000 - library.fuel())};
        });
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{2}));
}

} // namespace
} // namespace vek::test
