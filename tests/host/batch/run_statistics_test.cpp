// Statistics of repeated runs against tables computed by hand: the success rate with its
// Wilson interval, quartiles of the cost to solve with unsolved runs censored, PAR-2 in
// fuel and in CPU seconds, and the summary's rows per instance file.
#include "host/batch/results_file.hpp"
#include "host/batch/results_summary.hpp"
#include "host/batch/run_statistics.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vek::host {
namespace {

struct OneRun {
    bool solved;
    std::optional<std::int64_t> fuel;
    std::optional<double> cpu;
};

using Q = Quartiles<std::int64_t>;
using QC = Quartiles<double>;
constexpr std::nullopt_t censored = std::nullopt;

TEST(RunStatistics, HandComputedTables) {
    struct Case {
        const char* name;
        std::vector<OneRun> runs;
        std::optional<std::int64_t> budget;
        std::optional<double> timeout;
        std::size_t solved;
        double low, high; // the 95% Wilson interval, to 4 decimals
        std::optional<Q> fuel;
        std::optional<QC> cpu;
        std::optional<double> par2_fuel, par2_cpu;
    };
    const std::vector<Case> cases = {
        // Ranks ceil(n/4), ceil(n/2), ceil(3n/4) of 4: 1, 2, 3. PAR-2 = (10+20+30+40)/4.
        {"all solved",
         {{true, 40, 4.0}, {true, 10, 1.0}, {true, 30, 3.0}, {true, 20, 2.0}},
         100,
         5.0,
         4,
         0.5101,
         1.0,
         Q{10, 20, 30},
         QC{1.0, 2.0, 3.0},
         25.0,
         2.5},
        // Of 5: ranks 2, 3, 4; two solved, so the median and q3 fall on unsolved runs.
        // PAR-2 fuel = (3 + 7 + 3 * 2 * 10) / 5; no timeout: no PAR-2 in seconds.
        {"unsolved runs censor the upper quartiles",
         {{false, 10, 9.0}, {true, 7, 0.7}, {false, 4, 0.4}, {true, 3, 0.3}, {false, 10, 9.0}},
         10,
         std::nullopt,
         2,
         0.1176,
         0.7693,
         Q{7, censored, censored},
         QC{0.7, censored, censored},
         14.0,
         std::nullopt},
        // Of 4: ranks 1, 2, 3. PAR-2 CPU = (0.5 + 1.5 + 2 * 2 * 10) / 4.
        {"CPU time with a timeout",
         {{true, 5, 1.5}, {false, 9, 10.0}, {true, 2, 0.5}, {false, 9, 3.0}},
         9,
         10.0,
         2,
         0.1500,
         0.8500,
         Q{2, 5, censored},
         QC{0.5, 1.5, censored},
         (5 + 2 + 2 * 2 * 9) / 4.0,
         10.5},
        {"one unsolved run: twice the limits",
         {{false, 100, 1.0}},
         100,
         4.0,
         0,
         0.0,
         0.7935,
         Q{censored, censored, censored},
         QC{censored, censored, censored},
         200.0,
         8.0},
        // Unlimited fuel (2^63 - 1) and a zero timeout are no limits: no PAR-2.
        {"no limits",
         {{true, 5, 0.5}, {false, 9, 1.0}, {false, 9, 1.0}},
         std::numeric_limits<std::int64_t>::max(),
         0.0,
         1,
         0.0615,
         0.7923,
         Q{5, censored, censored},
         QC{0.5, censored, censored},
         std::nullopt,
         std::nullopt},
        // A solved run without a fuel count or CPU time: no quartiles, no PAR-2.
        {"a solved run without counts",
         {{true, std::nullopt, std::nullopt}, {true, 3, 0.1}},
         10,
         1.0,
         2,
         0.3424,
         1.0,
         std::nullopt,
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"no runs",
         {},
         10,
         1.0,
         0,
         0.0,
         1.0,
         std::nullopt,
         std::nullopt,
         std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunStatisticsAccumulator acc;
        for (const OneRun& r : c.runs) {
            acc.add(r.solved, r.fuel, r.cpu);
        }
        // Two halves absorbed give the same statistics as one accumulator.
        RunStatisticsAccumulator first;
        RunStatisticsAccumulator second;
        for (std::size_t i = 0; i < c.runs.size(); ++i) {
            (i % 2 == 0 ? first : second).add(c.runs[i].solved, c.runs[i].fuel, c.runs[i].cpu);
        }
        first.absorb(second);
        for (RunStatisticsAccumulator* a : {&acc, &first}) {
            const RunStatistics s = a->finish(c.budget, c.timeout);
            EXPECT_EQ(s.runs, c.runs.size());
            EXPECT_EQ(s.solved, c.solved);
            EXPECT_NEAR(s.success_low, c.low, 5e-5);
            EXPECT_NEAR(s.success_high, c.high, 5e-5);
            ASSERT_EQ(s.fuel_to_solve.has_value(), c.fuel.has_value());
            if (c.fuel) {
                EXPECT_EQ(s.fuel_to_solve->q1, c.fuel->q1);
                EXPECT_EQ(s.fuel_to_solve->median, c.fuel->median);
                EXPECT_EQ(s.fuel_to_solve->q3, c.fuel->q3);
            }
            ASSERT_EQ(s.cpu_seconds_to_solve.has_value(), c.cpu.has_value());
            if (c.cpu) {
                EXPECT_EQ(s.cpu_seconds_to_solve->q1, c.cpu->q1);
                EXPECT_EQ(s.cpu_seconds_to_solve->median, c.cpu->median);
                EXPECT_EQ(s.cpu_seconds_to_solve->q3, c.cpu->q3);
            }
            EXPECT_EQ(s.par2_fuel, c.par2_fuel);
            ASSERT_EQ(s.par2_cpu_seconds.has_value(), c.par2_cpu.has_value());
            if (c.par2_cpu) {
                EXPECT_DOUBLE_EQ(*s.par2_cpu_seconds, *c.par2_cpu);
            }
        }
    }
}

TEST(RunStatistics, QuartileRanksOfEverySmallSample) {
    // n runs, all solved with fuel 1..n: quartile q is the value ceil(q n).
    for (std::size_t n = 1; n <= 9; ++n) {
        std::vector<std::int64_t> solved;
        for (std::size_t i = n; i >= 1; --i) {
            solved.push_back(static_cast<std::int64_t>(i));
        }
        const Q q = censored_quartiles(solved, n);
        EXPECT_EQ(q.q1, static_cast<std::int64_t>((n + 3) / 4)) << n;
        EXPECT_EQ(q.median, static_cast<std::int64_t>((n + 1) / 2)) << n;
        EXPECT_EQ(q.q3, static_cast<std::int64_t>((3 * n + 3) / 4)) << n;
    }
}

std::string file_run(const char* file, int seed, const char* outcome, int fuel, double user) {
    return std::string(R"({"file":")") + file + R"(","seed_given":true,"seed":")" +
           std::to_string(seed) + R"(","fuel_budget":100,"timeout_seconds":2,"outcome":")" +
           outcome + R"(","fuel_used":)" + std::to_string(fuel) + R"(,"user_seconds":)" +
           std::to_string(user) + R"(,"system_seconds":0})" + "\n";
}

// A family of two files, each under three seeds: one row per file, each with its own
// statistics, and the family's over all six runs.
TEST(RunStatistics, SummaryHasOneRowPerFileOfRepeatedRuns) {
    const std::string lines =
        file_run("a.cnf", 0, "solved", 30, 0.25) + file_run("b.cnf", 0, "fuel-exhausted", 100, 1) +
        file_run("a.cnf", 1, "solved", 10, 0.5) + file_run("b.cnf", 1, "solved", 60, 1) +
        file_run("a.cnf", 2, "timed-out", 40, 1) + file_run("b.cnf", 2, "fuel-exhausted", 100, 1);
    std::istringstream in(lines);
    ReadResults read;
    read_results(in, read);
    ASSERT_EQ(read.records.size(), 6u);
    const std::vector<FamilySummary> families = summarize_by_family(read.records);
    ASSERT_EQ(families.size(), 1u);
    const ResultsSummary& s = families[0].summary;
    EXPECT_TRUE(s.repeated_runs());
    // All six: solved fuel {10, 30, 60}; ranks 2, 3, 5. PAR-2 fuel (100 + 3 * 200) / 6.
    EXPECT_EQ(s.runs.runs, 6u);
    EXPECT_EQ(s.runs.solved, 3u);
    ASSERT_TRUE(s.runs.fuel_to_solve);
    EXPECT_EQ(s.runs.fuel_to_solve->q1, 30);
    EXPECT_EQ(s.runs.fuel_to_solve->median, 60);
    EXPECT_EQ(s.runs.fuel_to_solve->q3, std::nullopt);
    EXPECT_DOUBLE_EQ(*s.runs.par2_fuel, 700.0 / 6);
    // PAR-2 CPU: (0.25 + 0.5 + 1 + 3 * 2 * 2) / 6.
    EXPECT_DOUBLE_EQ(*s.runs.par2_cpu_seconds, 13.75 / 6);
    ASSERT_EQ(s.per_instance.size(), 2u);
    const InstanceRuns& a = s.per_instance[0];
    const InstanceRuns& b = s.per_instance[1];
    EXPECT_EQ(a.instance, "a.cnf");
    EXPECT_EQ(b.instance, "b.cnf");
    EXPECT_EQ(a.statistics.runs, 3u);
    EXPECT_EQ(a.statistics.solved, 2u);
    EXPECT_EQ(a.per_outcome[Outcome::timed_out], 1u);
    EXPECT_EQ(b.per_outcome[Outcome::fuel_exhausted], 2u);
    // a: solved {10, 30} of 3, ranks 1, 2, 3; b: {60} of 3.
    EXPECT_EQ(a.statistics.fuel_to_solve->q1, 10);
    EXPECT_EQ(a.statistics.fuel_to_solve->median, 30);
    EXPECT_EQ(a.statistics.fuel_to_solve->q3, std::nullopt);
    EXPECT_EQ(b.statistics.fuel_to_solve->q1, 60);
    EXPECT_EQ(b.statistics.fuel_to_solve->median, std::nullopt);
    EXPECT_DOUBLE_EQ(*a.statistics.par2_fuel, 240.0 / 3);
    EXPECT_DOUBLE_EQ(*b.statistics.par2_fuel, 460.0 / 3);
    EXPECT_NEAR(a.statistics.success_low, 0.2077, 5e-5);
    EXPECT_NEAR(a.statistics.success_high, 0.9385, 5e-5);
}

} // namespace
} // namespace vek::host
