// The comparison's figures on small fixed tables whose values are worked out by hand:
// exact McNemar p-values, geometric means, the seeded bootstrap interval, the summary's
// counts and verdict, and the scatter plot's censored points on the frame.
#include "host/compare/compare_plot.hpp"
#include "host/compare/compare_statistics.hpp"
#include "host/compare/compare_summary.hpp"

#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace vek::host {
namespace {

TEST(McNemar, ExactTwoSidedPValuesOfSmallTables) {
    struct Case {
        std::uint64_t only_a, only_b;
        double p; // 2 * sum_{i <= min} C(n, i) / 2^n, capped at 1
    };
    const Case cases[] = {
        {0, 0, 1.0},                      // no discordant pair
        {1, 9, 2.0 * (1 + 10) / 1024},    // n = 10: C(10,0) + C(10,1)
        {9, 1, 2.0 * (1 + 10) / 1024},    // symmetric
        {2, 5, 2.0 * (1 + 7 + 21) / 128}, // n = 7
        {0, 6, 2.0 / 64},                 // n = 6: only C(6,0)
        {3, 3, 1.0},                      // 2 * 42/64 > 1
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(mcnemar_exact_p(c.only_a, c.only_b), c.p, 1e-12)
            << c.only_a << " vs " << c.only_b;
    }
}

TEST(RatioStatistics, GeometricMeanAndBootstrapInterval) {
    EXPECT_NEAR(geometric_mean({1.0, 8.0}), std::sqrt(8.0), 1e-12);
    EXPECT_NEAR(geometric_mean({0.5, 2.0, 1.0}), 1.0, 1e-12);
    // Every resample of equal ratios has the same mean: the interval is that ratio.
    const Interval same = bootstrap_geometric_mean({0.83, 0.83, 0.83, 0.83});
    EXPECT_NEAR(same.low, 0.83, 1e-12);
    EXPECT_NEAR(same.high, 0.83, 1e-12);
    // From {1, 4} a resample of two has geometric mean 1 or 4 with probability 1/4
    // each, 2 otherwise: the 2.5% and 97.5% quantiles of 2000 resamples are 1 and 4.
    const Interval spread = bootstrap_geometric_mean({1.0, 4.0});
    EXPECT_NEAR(spread.low, 1.0, 1e-12);
    EXPECT_NEAR(spread.high, 4.0, 1e-12);
    // Seeded: a rerun on the same ratios gives the same interval, bit for bit.
    const std::vector<double> ratios = {0.7, 0.9, 1.1, 0.8, 0.75, 1.3, 0.95};
    const Interval first = bootstrap_geometric_mean(ratios);
    const Interval again = bootstrap_geometric_mean(ratios);
    EXPECT_EQ(first.low, again.low);
    EXPECT_EQ(first.high, again.high);
    EXPECT_LT(first.low, geometric_mean(ratios));
    EXPECT_GT(first.high, geometric_mean(ratios));
}

ResultRecord side(std::uint64_t index, const char* outcome, std::int64_t fuel) {
    ResultRecord r;
    r.index = index;
    r.seed = std::string(63, '0') + std::to_string(index);
    r.variables = 2;
    r.density = 1000;
    r.identity = "instance " + std::to_string(index);
    r.outcome = outcome;
    r.fuel_used = fuel;
    r.fuel_budget = 1000;
    r.wall_seconds = 1.0;
    r.plugin = "/p/lib_side.so";
    return r;
}

// Four instances: both solved (fuel 100 -> 50 and 100 -> 200), only A solved, only B.
std::vector<CompareRecord> fixed_table() {
    const Reports one = {{0, 1}};
    const Reports other = {{1, 1}};
    return {
        make_compare_record(side(0, "solved", 100), one, side(0, "solved", 50), one),
        make_compare_record(side(1, "solved", 100), one, side(1, "solved", 200), other),
        make_compare_record(side(2, "solved", 300), one, side(2, "fuel-exhausted", 1000), one),
        make_compare_record(side(3, "not-solved", 40), one, side(3, "solved", 20), other),
    };
}

TEST(CompareSummary, CountsAndVerdictOfAFixedTable) {
    const CompareSummary s = summarize_comparison(fixed_table());
    EXPECT_EQ(s.instances, 4u);
    EXPECT_EQ(s.same_behaviour, 2u);
    EXPECT_EQ(s.first_differing, (std::vector<std::string>{"instance 1", "instance 3"}));
    EXPECT_EQ(s.solved_a, 3u);
    EXPECT_EQ(s.solved_b, 3u);
    EXPECT_EQ(s.only_a, 1u);
    EXPECT_EQ(s.only_b, 1u);
    EXPECT_NEAR(s.mcnemar_p, 1.0, 1e-12);
    ASSERT_TRUE(s.fuel.has_value());
    EXPECT_EQ(s.fuel->instances, 2u); // ratios 0.5 and 2
    EXPECT_NEAR(s.fuel->geometric_mean, 1.0, 1e-12);
    EXPECT_EQ(s.fuel->median, 0.5); // nearest rank 1 of 2
    EXPECT_EQ(s.fuel->p90, 2.0);
    EXPECT_EQ(compare_verdict(s),
              "B: behaviour differs on 2/4, solved 3 vs 3 (McNemar p = 1), fuel \u00d71 [0.5, 2]");
}

TEST(CompareRecord, JsonRoundTripKeepsBothSidesAndFlags) {
    for (const CompareRecord& made : fixed_table()) {
        const auto read = CompareRecord::from_json(boost::json::serialize(made.to_json()));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->a.index, made.a.index);
        EXPECT_EQ(read->a.outcome, made.a.outcome);
        EXPECT_EQ(read->b.fuel_used, made.b.fuel_used);
        EXPECT_EQ(read->same_reports, made.same_reports);
        EXPECT_EQ(read->fuel_ratio, made.fuel_ratio);
    }
    EXPECT_FALSE(CompareRecord::from_json(R"({"a":{},"same_reports":true})").has_value());
    EXPECT_FALSE(CompareRecord::from_json("not json").has_value());
}

TEST(ScatterPlot, RunsThatDidNotSolveLieOnTheFrame) {
    const std::vector<CompareRecord> records = fixed_table();
    // The budget (1000) is below twice the largest fuel used (2 * 1000).
    EXPECT_EQ(scatter_frame(records), 1000.0);
    const PlotScript plot = scatter_script(records, PlotFormat::svg, "scatter.svg");
    EXPECT_NE(plot.script.find("set xrange [10:1000]"), std::string::npos) << plot.script;
    EXPECT_NE(plot.script.find("set yrange [10:1000]"), std::string::npos);
    EXPECT_NE(plot.script.find("plot x with lines"), std::string::npos); // the diagonal
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"points0.dat", "100 50\n100 200\n"}, // both solved
        {"points1.dat", "300 1000\n"},        // only A: B censored on the top frame
        {"points2.dat", "1000 20\n"},         // only B: A on the right frame
    };
    EXPECT_EQ(plot.data_files, expected);
}

} // namespace
} // namespace vek::host
