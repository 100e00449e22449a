// The one outcome table and classification: every way a child ends, with and without a
// returned error and a verified solution, lands on one outcome, whose record text, verdict
// and exit status are those that results files and users rely on.
#include "host/core/outcome.hpp"
#include "host/core/solve_summary.hpp"
#include "host/errors/exit_status.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vek::host {
namespace {

// Checks how the end of a child is turned into an Outcome, and how an Outcome is turned into a
// record text, an exit status and a verdict. classify does the first step from the end and two
// flags, and record_text, meaning_of and outcome_from_record look the rest up. The last test joins
// both steps by passing a RunResult to summarize_verified. The tests share no state, and each loop
// over cases sets a trace that helps to find the failing row.
TEST(Outcome, ClassifiesEveryChildEnd) {
    struct Case {
        ChildEnd end;
        bool returned_error;
        bool verified_solution;
        Outcome expected;
    };
    // For an end other than completed the end itself decides: fuel_exhausted and crashed come with
    // a verified solution here and still do not become solved.
    const Case cases[] = {
        {ChildEnd::completed, false, true, Outcome::solved},
        {ChildEnd::completed, false, false, Outcome::not_solved},
        // An error outweighs any report, even a satisfying one.
        {ChildEnd::completed, true, true, Outcome::failed},
        {ChildEnd::completed, true, false, Outcome::failed},
        {ChildEnd::fuel_exhausted, false, true, Outcome::fuel_exhausted},
        {ChildEnd::crashed, false, true, Outcome::crashed},
        {ChildEnd::timed_out, false, false, Outcome::timed_out},
        {ChildEnd::failed_to_start, false, false, Outcome::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.end));
        EXPECT_EQ(classify(c.end, c.returned_error, c.verified_solution), c.expected);
    }
}

TEST(Outcome, TableHoldsTheRecordTextsAndExitStatuses) {
    struct Case {
        Outcome outcome;
        const char* record;
        int exit_status;
    };
    // Exit statuses are shared, as by failed, crashed and timed_out, but record texts are not, so
    // only the text can lead back to its outcome.
    const Case cases[] = {
        {Outcome::solved, "solved", exit_solved},
        {Outcome::not_solved, "not-solved", exit_not_solved},
        {Outcome::fuel_exhausted, "fuel-exhausted", exit_fuel_exhausted},
        {Outcome::failed, "failed", exit_run_failed},
        {Outcome::crashed, "crashed", exit_run_failed},
        {Outcome::timed_out, "timed-out", exit_run_failed},
        {Outcome::wrong_model, "wrong-model", exit_not_solved},
        {Outcome::unsat_claimed, "unsat-claimed", exit_not_solved},
    };
    std::set<std::string> texts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_STREQ(record_text(c.outcome), c.record);
        EXPECT_EQ(meaning_of(c.outcome).exit_status, c.exit_status);
        EXPECT_EQ(outcome_from_record(c.record), c.outcome);
        texts.insert(c.record);
    }
    // The number of distinct texts falls short of outcome_count both when two rows share a text
    // and when an outcome counted there has no row here.
    EXPECT_EQ(texts.size(), outcome_count);
    EXPECT_EQ(outcome_from_record("exploded"), std::nullopt);
    EXPECT_EQ(outcome_from_record(""), std::nullopt);
}

TEST(Outcome, PerOutcomeIsIndexedByTheOutcome) {
    // No initialiser is given, so the zero expected for crashed rests on PerOutcome clearing its
    // own elements.
    PerOutcome<int> counts;
    ++counts[Outcome::timed_out];
    counts[Outcome::solved] += 2;
    EXPECT_EQ(counts[Outcome::timed_out], 1);
    EXPECT_EQ(counts[Outcome::solved], 2);
    EXPECT_EQ(counts[Outcome::crashed], 0);
}

// The verdict people read comes from the same table, with the run's own message where the
// supervisor gave one.
TEST(Outcome, VerdictsFollowTheTable) {
    struct Case {
        ChildEnd end;
        std::optional<std::string> error;
        std::string message;
        bool solved;
        bool all_verified;
        std::string verdict;
        int exit_status;
    };
    // The exit statuses are plain numbers, so a new value for an exit_ constant fails here
    // although the table test above, which uses the constants, still passes. In the third row a
    // false all_verified outweighs a true solved, which gives WRONG and status 1.
    const Case cases[] = {
        {ChildEnd::completed,
         {},
         "",
         true,
         true,
         "solved: the last report satisfies every clause",
         0},
        {ChildEnd::completed,
         {},
         "",
         false,
         true,
         "not solved: no reported assignment satisfies every clause",
         1},
        {ChildEnd::completed,
         {},
         "",
         true,
         false,
         "WRONG: the plug-in reported an assignment that fails verification",
         1},
        {ChildEnd::completed, "bad", "", false, true,
         "failed: the plug-in returned an error, so no report counts as a solution", 4},
        {ChildEnd::fuel_exhausted,
         {},
         "",
         false,
         true,
         "fuel ran out: the plug-in ended the run (status 87); raise --fuel",
         3},
        {ChildEnd::crashed,
         {},
         "killed by signal Aborted",
         false,
         true,
         "crashed: killed by signal Aborted",
         4},
        {ChildEnd::timed_out,
         {},
         "no result within 2 s",
         false,
         true,
         "timed out: no result within 2 s",
         4},
        {ChildEnd::failed_to_start,
         {},
         "cannot load plug-in: x",
         false,
         true,
         "failed: cannot load plug-in: x",
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verdict);
        RunResult result;
        result.end = c.end;
        result.error = c.error;
        result.message = c.message;
        // The verification results are passed in, so no plug-in has to run, and a RunResult with
        // just these three fields set is enough.
        const SolveSummary s = summarize_verified(result, c.solved, c.all_verified);
        EXPECT_EQ(s.verdict, c.verdict);
        EXPECT_EQ(s.exit_status, c.exit_status);
    }
}

} // namespace
} // namespace vek::host
