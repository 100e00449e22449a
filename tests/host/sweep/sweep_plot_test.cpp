// Sweep plots in-process: the gnuplot script's censored marking, error bars and title.
#include "host/batch/number_text.hpp"
#include "host/sweep/sweep_columns.hpp"
#include "host/sweep/sweep_plot.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vek::host {
namespace {

// The gnuplot script of hand-made sweep data: which series it draws and from which
// columns, so that censored medians are gaps and exhausted runs are marked at the budget.
class SweepScript : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = std::filesystem::temp_directory_path() /
                ("vek-sweep-script-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".csv");
    }
    void TearDown() override { std::filesystem::remove(path_); }

    // Takes rows of (density, solved, fuel_median, fuel_exhausted, median_censored) for
    // 10 instances each; returns the script drawn from them.
    // With plugins, the rows are written once per plug-in, each a series.
    std::string script(const std::vector<std::array<const char*, 5>>& rows, SweepAxis axis,
                       const std::string& title = "t",
                       const std::vector<std::string>& plugins = {""}) {
        std::ofstream csv(path_);
        for (std::size_t i = 0; i < sweep_column_names.size(); ++i) {
            csv << (i ? "," : "") << sweep_column_names[i];
        }
        csv << "\n";
        for (const std::string& plugin : plugins) {
            for (const auto& r : rows) {
                SweepRow row;
                row[index_of(SweepColumn::plugin)] = plugin;
                row[index_of(SweepColumn::density)] = r[0];
                row[index_of(SweepColumn::ratio)] = shortest_text(std::stod(r[0]) / 1000);
                row[index_of(SweepColumn::instances)] = "10";
                row[index_of(SweepColumn::solved)] = r[1];
                row[index_of(SweepColumn::fuel_median)] = r[2];
                row[index_of(SweepColumn::fuel_exhausted)] = r[3];
                row[index_of(SweepColumn::median_censored)] = r[4];
                row[index_of(SweepColumn::fuel_budget)] = "100000";
                for (std::size_t i = 0; i < row.size(); ++i) {
                    csv << (i ? "," : "") << row[i];
                }
                csv << "\n";
            }
        }
        csv.close();
        SweepPlot plot;
        plot.csv_path = path_.string();
        plot.x_axis = axis;
        plot.title = title;
        return sweep_gnuplot_script(plot, "plot.svg");
    }

    static std::string column(SweepColumn c) { return "$" + std::to_string(gnuplot_column(c)); }

    std::filesystem::path path_;
};

TEST_F(SweepScript, DrawsWhatTheDataHoldsAndNothingItDoesNot) {
    struct Case {
        const char* name;
        std::vector<std::array<const char*, 5>> rows;
        std::vector<std::string> present, absent;
    };
    const std::string median_gap = "(" + column(SweepColumn::median_censored) + " == 0 && " +
                                   column(SweepColumn::fuel_median) + " > 0 ? " +
                                   column(SweepColumn::fuel_median) + " : 1/0)";
    const std::string at_budget = "(" + column(SweepColumn::fuel_exhausted) + " > 0 ? " +
                                  column(SweepColumn::fuel_budget) + " : 1/0)";
    const std::string error_bars = ":(" + column(SweepColumn::solved_fraction) + "*100):(" +
                                   column(SweepColumn::solved_low) + "*100):(" +
                                   column(SweepColumn::solved_high) + "*100)";
    const std::vector<Case> cases = {
        {"measured, then censored",
         {{{"3000", "10", "500", "0", "0"}}, {{"4000", "3", "100000", "7", "1"}}},
         {median_gap, at_budget, error_bars, "yerrorlines", "gap: median censored",
          "fuel exhausted (at the budget)"},
         {"keyentry"}},
        {"all measured, none exhausted",
         {{{"3000", "10", "500", "0", "0"}}, {{"3500", "9", "900", "0", "0"}}},
         {median_gap, error_bars},
         {"median censored", at_budget, "fuel exhausted"}},
        // gnuplot refuses a series without a point, so a median censored everywhere is
        // only a key entry.
        {"censored everywhere",
         {{{"4000", "0", "100000", "10", "1"}}, {{"5000", "0", "100000", "10", "1"}}},
         {"keyentry", "median censored at every point", at_budget, error_bars},
         {median_gap}},
        {"no fuel charged",
         {{{"3000", "10", "0", "0", "0"}}},
         {error_bars, "no fuel charged"},
         {"y2", median_gap, at_budget}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string s = script(c.rows, SweepAxis::density);
        for (const std::string& text : c.present) {
            EXPECT_NE(s.find(text), std::string::npos) << text << "\n" << s;
        }
        for (const std::string& text : c.absent) {
            EXPECT_EQ(s.find(text), std::string::npos) << text << "\n" << s;
        }
    }
}

TEST_F(SweepScript, AxisTitleAndLargeNumbers) {
    const std::vector<std::array<const char*, 5>> rows = {{{"4260", "5", "700", "1", "0"}}};
    struct Case {
        SweepAxis axis;
        SweepColumn x;
        const char* label;
    };
    for (const Case& c :
         {Case{SweepAxis::ratio, SweepColumn::ratio, "clauses per variable"},
          Case{SweepAxis::density, SweepColumn::density, "clauses per 1000 variables"}}) {
        SCOPED_TRACE(c.label);
        const std::string s = script(rows, c.axis, "kelvane: unlimited fuel (2^63 - 1)");
        EXPECT_NE(s.find("using ($" + std::to_string(gnuplot_column(c.x)) + "):"),
                  std::string::npos);
        EXPECT_NE(s.find(c.label), std::string::npos);
        // Plain text, so that ^ shows as it is, and the title keeps it.
        EXPECT_NE(s.find("noenhanced"), std::string::npos);
        EXPECT_NE(s.find("title \"kelvane: unlimited fuel (2^63 - 1)\""), std::string::npos) << s;
        EXPECT_NE(s.find("set format y '%.0te%T'"), std::string::npos); // 1e8 on the axis
        EXPECT_NE(s.find("set ytics 1, 10"), std::string::npos) << "every decade labelled";
    }
}

// Several plug-ins: one quantity per panel (no second y axis), each series in its own
// look, shifted along x so that error bars at one density stand apart, with its own
// censored markers rather than one row shared by all.
TEST_F(SweepScript, SeveralSeriesStandApartInTwoPanels) {
    const std::vector<std::array<const char*, 5>> rows = {{{"3000", "10", "500", "0", "0"}},
                                                          {{"4000", "3", "100000", "7", "1"}}};
    const std::string s = script(rows, SweepAxis::density, "t", {"a.so", "b.so", "c.so"});
    EXPECT_NE(s.find("set multiplot layout 2,1"), std::string::npos) << s;
    EXPECT_EQ(s.find("y2"), std::string::npos) << s;
    const std::string x = column(SweepColumn::density);
    // Closest spacing 1000, three series: 1000 * 0.3 / 3 apart, the middle one unshifted.
    for (const std::string& shifted : {"(" + x + " + -100)", "(" + x + ")", "(" + x + " + 100)"}) {
        EXPECT_NE(s.find("using " + shifted), std::string::npos) << shifted << "\n" << s;
    }
    for (const char* name : {"a.so", "b.so", "c.so"}) {
        EXPECT_NE(s.find(std::string(name) + ": fuel exhausted (at the budget)"), std::string::npos)
            << name;
    }
    for (int lt = 1; lt <= 3; ++lt) {
        EXPECT_NE(s.find("with yerrorlines lt " + std::to_string(lt) + " "), std::string::npos);
        EXPECT_NE(s.find("with points lt " + std::to_string(lt) + " pt "), std::string::npos);
    }
}

} // namespace
} // namespace vek::host
