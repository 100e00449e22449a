// The plug-in and the host at the edges of their inputs: clauses too long for 8-bit
// true-literal counts, variable counts that cannot be sized or allocated, and a host
// allocator that refuses one request part-way through a solve. (DIMACS numbers out of
// range are rows of tests/support/dimacs_errors.hpp.)
#include "challenges/satisfiability/challenge_json.hpp"
#include "challenges/satisfiability/solution_data.hpp"
#include "challenges/satisfiability/track.hpp"
#include "entry/include/boundary/callbacks.hpp"
#include "entry/include/boundary/names.hpp"
#include "tests/entry/plugin_fixture.hpp"
#include "tests/support/entry_call.hpp"
#include "tests/support/vek_run.hpp"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

// Under AddressSanitizer an allocation beyond the address space must come back as null,
// as it does from the C library, so that the host's own refusal path is what is tested.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

namespace vek::test {
namespace {

using satisfiability::Challenge;

const char* const panic = names::panic_message;

using Outcome = EntryOutcome;

// The record's storage is made before the call with the tracking allocator, so that a
// refusal set up afterwards cannot hit it.
Outcome call(const Challenge& challenge, HyperparametersRecord record) {
    return call_entry(plugin().entry_point(), challenge, record);
}

Outcome solve(const Challenge& challenge, const std::optional<std::string>& text = {}) {
    return call(challenge, text_record(text));
}

Challenge from_vectors(std::uint64_t num_variables,
                       const std::vector<std::vector<std::int32_t>>& clauses) {
    return make_challenge(num_variables, clauses);
}

// A clause over variables first..first+length-1 with the given sign pattern.
std::vector<std::int32_t> run_of(std::int32_t first, std::int32_t length,
                                 std::int32_t (*sign)(std::int32_t)) {
    std::vector<std::int32_t> clause;
    for (std::int32_t v = first; v < first + length; ++v) {
        clause.push_back(sign(v) * v);
    }
    return clause;
}

std::int32_t positive(std::int32_t) {
    return 1;
}
std::int32_t negative(std::int32_t) {
    return -1;
}
std::int32_t alternating(std::int32_t v) {
    return v % 2 == 0 ? 1 : -1;
}

// Easy random 3-literal clauses over variables 1..n (density 3), from a fixed stream.
void add_random_clauses(std::vector<std::vector<std::int32_t>>& clauses, std::int32_t n,
                        std::uint64_t state) {
    for (std::int32_t i = 0; i < 3 * n; ++i) {
        std::vector<std::int32_t> clause;
        for (int k = 0; k < 3; ++k) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            const auto v =
                static_cast<std::int32_t>((state >> 33) % static_cast<std::uint64_t>(n)) + 1;
            clause.push_back((state >> 32 & 1) != 0 ? v : -v);
        }
        clauses.push_back(clause);
    }
}

// Asserts the baseline, and that every later report satisfies every clause.
void expect_sound_reports(const Challenge& challenge, const Outcome& out) {
    ASSERT_GE(out.reports.size(), 1u);
    EXPECT_EQ(out.reports[0], std::vector<std::uint8_t>(challenge.num_variables, 0));
    for (std::size_t i = 1; i < out.reports.size(); ++i) {
        EXPECT_TRUE(
            satisfiability::satisfies(challenge, out.reports[i].data(), out.reports[i].size()))
            << "report " << i << " does not satisfy the formula";
    }
}

class Limits : public ::testing::Test {
protected:
    void SetUp() override { reset_tracking(); }
};

// Clauses of 256 or 512 literals that all start true hold a count that an 8-bit counter
// would wrap to 0, leaving a satisfied clause listed as unsatisfied for the whole search;
// lengths on either side of the boundaries and mixed formulas must be solved as well.
TEST_F(Limits, ClausesLongerThan255LiteralsAreSolvedSoundly) {
    struct Case {
        const char* name;
        std::int32_t length;
        std::int32_t (*sign)(std::int32_t);
        bool with_random_clauses;
    };
    const Case cases[] = {
        {"255 positive", 255, positive, false},      {"256 positive", 256, positive, false},
        {"257 positive", 257, positive, false},      {"512 positive", 512, positive, false},
        {"768 negative", 768, negative, false},      {"70000 positive", 70000, positive, false},
        {"256 alternating", 256, alternating, true}, {"600 positive", 600, positive, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::int32_t>> clauses = {run_of(1, c.length, c.sign)};
        if (c.with_random_clauses) {
            add_random_clauses(clauses, c.length, static_cast<std::uint64_t>(c.length));
            clauses.push_back(run_of(1, c.length, c.sign)); // a second long clause, later
        }
        const Challenge challenge = from_vectors(static_cast<std::uint64_t>(c.length), clauses);
        const std::uint64_t live = tracking_report().live_blocks;
        const Outcome out = solve(challenge);
        EXPECT_EQ(out.error, "");
        expect_sound_reports(challenge, out);
        EXPECT_EQ(out.reports.size(), 2u) << "the satisfiable formula was not solved";
        expect_clean_allocator(live);
    }
}

// Sizes that the boundary can express but no host can provide: at 2^63 and above the
// assignment cannot even be sized; below that the host allocator refuses the request and
// its error handler unwinds. Either way the fixed error, no report and nothing leaked.
TEST_F(Limits, UnallocatableVariableCountsGiveTheFixedError) {
    for (const std::uint64_t n :
         {std::uint64_t{1} << 47, std::uint64_t{1} << 62, (std::uint64_t{1} << 63) - 1,
          std::uint64_t{1} << 63, ~std::uint64_t{0}}) {
        SCOPED_TRACE(n);
        const Challenge challenge = from_vectors(n, {{1, -2}, {2}});
        const std::uint64_t live = tracking_report().live_blocks;
        const Outcome out = solve(challenge);
        EXPECT_EQ(out.error, panic);
        EXPECT_TRUE(out.reports.empty());
        expect_clean_allocator(live);
    }
}

// As in this test program, a sanitized vek must see impossible sizes refused.
ProcessRun vek_refusing_impossible_sizes(const std::string& arguments) {
    return vek(arguments, "ASAN_OPTIONS=allocator_may_return_null=1:$ASAN_OPTIONS");
}

TEST(VekLimits, UnallocatableInstanceIsReportedAsSuch) {
    struct Case {
        const char* header;
        const char* expected;
    };
    // The host refuses them from the header's counts, before anything is built or the
    // plug-in is called; the message gives the estimate.
    const Case cases[] = {
        {"p cnf 140737488355328 1\n1 -2 0\n",
         "140737488355328 variables and 1 clauses need at least 140737488355416 bytes"},
        {"p cnf 9223372036854775808 1\n1 -2 0\n",
         "9223372036854775808 variables and 1 clauses need at least 9223372036854775896 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const std::string path = ::testing::TempDir() + "hardening_huge.cnf";
        std::ofstream(path) << c.header;
        const ProcessRun run = vek_refusing_impossible_sizes("solve " + path);
        EXPECT_EQ(run.status, 2) << run.out;
        EXPECT_NE(run.out.find(c.expected), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("solved: the last report satisfies"), std::string::npos);
    }
}

// Every request of a solve refused in turn, including the JSON map's and the ones of the
// wide-count path: the handler's unwinding releases everything the plug-in held, the
// call gives the fixed error, and the reports made before the refusal are those of an
// undisturbed run.
TEST_F(Limits, EveryRefusedRequestOfASolveUnwindsCleanly) {
    std::vector<std::vector<std::int32_t>> long_clauses = {run_of(1, 300, alternating)};
    add_random_clauses(long_clauses, 300, 7);
    struct Case {
        const char* name;
        Challenge challenge;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"units, repeats, tautologies",
         from_vectors(6,
                      {{1, 2, 1}, {-1, 3}, {2, -2, 4}, {5}, {-5, 6, -4}, {3, 4, 6}, {-6, -3, 2}}),
         R"({"a":[1,{"b":"c"}],"a":2,"d":"long enough to need its own block"})"},
        {"long clauses", from_vectors(300, long_clauses), std::nullopt},
        {"literal out of range", from_vectors(3, {{1, 2}, {-3, 4}}), "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t live = tracking_report().live_blocks;
        const HyperparametersRecord first = text_record(c.text);
        const std::uint64_t before = tracking_report().requests;
        const Outcome undisturbed = call(c.challenge, first);
        const std::uint64_t requests = tracking_report().requests - before;
        ASSERT_GT(requests, 3u);
        for (std::uint64_t n = 0; n < requests; ++n) {
            SCOPED_TRACE("request " + std::to_string(n) + " of " + std::to_string(requests));
            const HyperparametersRecord record = text_record(c.text);
            refuse_only(n);
            // The error value's own two blocks are the last requests of a failing solve;
            // without them no error value can be made, and the handler's unwinding goes
            // on into the host that raised it.
            const bool error_value_request = !undisturbed.error.empty() && n + 2 >= requests;
            Outcome out;
            bool escaped = false;
            try {
                out = call(c.challenge, record);
            } catch (const AllocationRefused&) {
                escaped = true;
            }
            refuse_from(UINT64_MAX);
            expect_clean_allocator(live);
            if (error_value_request) {
                EXPECT_TRUE(escaped);
                continue;
            }
            ASSERT_FALSE(escaped) << "the refusal escaped entry_point";
            EXPECT_EQ(out.error, panic);
            ASSERT_LE(out.reports.size(), undisturbed.reports.size());
            for (std::size_t i = 0; i < out.reports.size(); ++i) {
                EXPECT_EQ(out.reports[i], undisturbed.reports[i]);
            }
            if (HasFailure()) {
                return;
            }
        }
    }
}

// The text-form readers quote what they found; a line break or control character in it
// comes out escaped, so that the message stays the one line a log or a user sees.
TEST(TextFormMessages, QuotedInputStaysOnOneLine) {
    struct Case {
        std::string (*read)();
        const char* escaped;
    };
    const Case cases[] = {
        {[] { return (satisfiability::read_track("\n"), std::string()); }, "\\n"},
        {[] { return (satisfiability::read_track("num_variables=1\r,x=2"), std::string()); },
         "\\r"},
        {[] { return (satisfiability::read_challenge_json(R"({"se\ned":1})"), std::string()); },
         "\\n"},
        {[] {
             return (satisfiability::read_solution_data_json(R"({"k\u0001":1})"), std::string());
         },
         "\\x01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escaped);
        try {
            c.read();
            ADD_FAILURE() << "accepted";
        } catch (const satisfiability::TextFormError& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << message;
            EXPECT_NE(message.find(c.escaped), std::string::npos) << message;
        }
    }
}

} // namespace
} // namespace vek::test
