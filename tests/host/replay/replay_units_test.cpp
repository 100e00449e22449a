// The pieces of vek replay in-process: the seeded sample and the comparison of a record
// with its run again.
#include "host/replay/replay_check.hpp"
#include "host/replay/replay_sample.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace vek::host {
namespace {

// Tests the two parts of a replay as plain functions, with no process or file.
// sample_positions(count, wanted, seed) picks which records to run again, and check_replayed
// compares a record with its new run and sorts the fields into differing and not recorded. The
// draws use fixed seeds, so their results are the same on each run of the tests.
TEST(ReplaySample, TheSameSeedDrawsTheSameDistinctPositions) {
    for (const std::uint64_t seed : {0ull, 1ull, 12345ull}) {
        const std::vector<std::size_t> a = sample_positions(1000, 17, seed);
        EXPECT_EQ(a, sample_positions(1000, 17, seed));
        ASSERT_EQ(a.size(), 17u);
        EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
        // A set drops duplicates, so equal sizes mean that no position was drawn twice.
        EXPECT_EQ(std::set<std::size_t>(a.begin(), a.end()).size(), a.size());
        // The positions are sorted, so the last is the largest and checking it alone covers the
        // range.
        EXPECT_LT(a.back(), 1000u);
    }
    EXPECT_NE(sample_positions(1000, 17, 0), sample_positions(1000, 17, 1));
    // Asking for more than there are gives each position once: 9 of 4 is 0 to 3.
    EXPECT_EQ(sample_positions(4, 9, 3), (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_TRUE(sample_positions(0, 2, 3).empty());
}

// The expected count is 20000 * 3 / 10 = 6000 with a standard deviation of about 65, so the band
// of 400 either way is some six deviations wide. A fair draw stays inside it, while one that
// favours some positions clearly falls out.
TEST(ReplaySample, EveryPositionIsDrawnAboutEquallyOften) {
    // 3 of 10 over 20000 seeds: each position about 6000 times.
    std::vector<std::size_t> drawn(10);
    for (std::uint64_t seed = 0; seed < 20000; ++seed) {
        for (const std::size_t p : sample_positions(10, 3, seed)) {
            ++drawn[p];
        }
    }
    for (std::size_t p = 0; p < drawn.size(); ++p) {
        EXPECT_GT(drawn[p], 5600u) << p;
        EXPECT_LT(drawn[p], 6400u) << p;
    }
}

// The common start of both sides, with the optional fields filled in. A case then differs by its
// own change and nothing else.
ResultRecord solved() {
    ResultRecord r;
    r.outcome = "solved";
    r.fuel_used = 100;
    r.signature = 7;
    r.reports = 2;
    r.reports_sha256 = std::string(64, 'a');
    r.file_sha256 = std::string(64, 'b');
    return r;
}

TEST(ReplayCheck, EachFieldIsComparedWhereTheRecordHoldsIt) {
    const struct {
        const char* what;
        // Gets both sides, because a field missing from the record and one missing from the new
        // run are treated differently: the first is listed as not recorded, the second is a
        // difference.
        std::function<void(ResultRecord& recorded, ResultRecord& now)> change;
        // Compared as a vector, so the order counts too: signature comes before reports_sha256.
        std::vector<std::string> differing;
        std::vector<std::string> not_recorded;
        // True when the record timed out. Where such a run ended depends on time, so a changed
        // fuel or signature is then left out of the differences.
        bool outcome_only;
    } cases[] = {
        {"the same", [](ResultRecord&, ResultRecord&) {}, {}, {}, false},
        {"fuel",
         [](ResultRecord&, ResultRecord& n) { n.fuel_used = 101; },
         {"fuel_used"},
         {},
         false},
        {"signature and digest",
         [](ResultRecord&, ResultRecord& n) {
             n.signature = 8;
             n.reports_sha256 = std::string(64, 'c');
         },
         {"signature", "reports_sha256"},
         {},
         false},
        {"no signature now",
         [](ResultRecord&, ResultRecord& n) { n.signature.reset(); },
         {"signature"},
         {},
         false},
        {"an older record without the digest",
         [](ResultRecord& r, ResultRecord& n) {
             r.reports_sha256.reset();
             n.reports_sha256 = std::string(64, 'c');
         },
         {},
         {"reports_sha256"},
         false},
        {"the file changed",
         [](ResultRecord&, ResultRecord& n) { n.file_sha256 = "x"; },
         {"file_sha256"},
         {},
         false},
        {"recorded timed out",
         [](ResultRecord& r, ResultRecord& n) {
             r.outcome = "timed-out";
             n.fuel_used = 5;
         },
         {"outcome"},
         {},
         true},
        {"timed out now, same outcome text otherwise",
         [](ResultRecord& r, ResultRecord& n) {
             r.outcome = n.outcome = "timed-out";
             n.signature = 1;
         },
         {},
         {},
         true},
    };
    for (const auto& c : cases) {
        ResultRecord recorded = solved();
        ResultRecord now = solved();
        c.change(recorded, now);
        const ReplayVerdict v = check_replayed(recorded, now);
        std::vector<std::string> fields;
        for (const FieldDifference& d : v.differences) {
            fields.push_back(d.field);
        }
        EXPECT_EQ(fields, c.differing) << c.what;
        EXPECT_EQ(v.not_recorded, c.not_recorded) << c.what;
        EXPECT_EQ(v.outcome_only, c.outcome_only) << c.what;
        // A field that was not recorded does not spoil the verdict: the older record without a
        // digest still counts as reproduced.
        EXPECT_EQ(v.reproduced(), c.differing.empty()) << c.what;
    }
}

} // namespace
} // namespace vek::host
