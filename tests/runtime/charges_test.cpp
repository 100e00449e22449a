// Exact charges of the fixture functions, compiled with the pass at -O2 and at -O0.
#include "tests/runtime/fixture_calls.hpp"
#include "tests/runtime/word_lines.hpp"
#include "tests/support/process.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vek::test {
namespace {

struct ChargeCase {
    const char* name;
    std::function<void(const FixtureCalls&)> run;
    std::int64_t charge;
    bool optimised_only; // the block structure of the case is that of the optimiser
};

std::string text_of_length(std::size_t n) {
    return std::string(n, 'v');
}

const ChargeCase charge_cases[] = {
    {"returns a constant", [](const FixtureCalls& f) { f.constant(); }, 0, false},
    {"forwards one argument to a named function", [](const FixtureCalls& f) { f.forward(41); }, 5,
     false},
    {"forwards two arguments through an address",
     [](const FixtureCalls& f) { f.indirect(&add_values, 1, 2); }, 8, false},
    {"calls a failure routine with three arguments",
     [](const FixtureCalls& f) {
         try {
             f.fail(9);
         } catch (const FixtureFailure&) {
         }
     },
     7, false},
    {"calls it with an unwind destination",
     [](const FixtureCalls& f) {
         try {
             f.fail_with_cleanup(9);
         } catch (const FixtureFailure&) {
         }
     },
     0, true},
    {"counts an empty string", [](const FixtureCalls& f) { f.length(""); }, 2, true},
    {"counts one byte", [](const FixtureCalls& f) { f.length("v"); }, 2 + 3, true},
    {"counts 7 bytes", [](const FixtureCalls& f) { f.length("abcdefg"); }, 2 + 3 * 7, true},
    {"counts 1000 bytes", [](const FixtureCalls& f) { f.length(text_of_length(1000).c_str()); },
     2 + 3 * 1000, true},
};

// Takes a library path and a case; in a fresh child, runs the case and then a function of
// cost 0 whose return flushes whatever an unwound frame left pending. Returns the fuel
// charged and whether the signature moved.
std::vector<std::uint64_t> measure(const char* library_path, const ChargeCase& c) {
    const ProcessRun outcome = run_in_child([&] {
        const FixtureLibrary library(library_path);
        const FixtureCalls calls(library);
        library.fuel() = 1'000'000;
        const std::uint64_t signature = library.signature();
        c.run(calls);
        calls.constant();
        return encode({static_cast<std::uint64_t>(1'000'000 - library.fuel()),
                       library.signature() != signature ? 1U : 0U});
    });
    EXPECT_TRUE(outcome.exited && outcome.status == 0) << outcome.out;
    return decode(outcome.out);
}

TEST(Charges, EachFixtureChargesItsBlocksExactly) {
    for (const char* library_path : {optimised_fixture, unoptimised_fixture}) {
        for (const ChargeCase& c : charge_cases) {
            if (c.optimised_only && library_path != optimised_fixture) {
                continue;
            }
            SCOPED_TRACE(std::string(c.name) + " in " + library_path);
            const std::vector<std::uint64_t> result = measure(library_path, c);
            ASSERT_EQ(result.size(), 2U);
            EXPECT_EQ(static_cast<std::int64_t>(result[0]), c.charge);
            // A block of positive cost always changes the signature; cost 0 leaves it.
            EXPECT_EQ(result[1], c.charge > 0 ? 1U : 0U);
        }
    }
}

} // namespace
} // namespace vek::test
