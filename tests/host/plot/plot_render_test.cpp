// Every picture the tool draws (the sweep's two panels, the comparison's cactus and
// scatter) written by gnuplot as SVG, PDF and PNG, each checked to be what it says: the
// SVG parses as XML, pdfinfo reads the PDF, the PNG has its signature.
#include "host/compare/compare_plot.hpp"
#include "host/sweep/sweep_columns.hpp"
#include "host/sweep/sweep_plot.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/process.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vek::host {
namespace {

namespace fs = std::filesystem;

// Gives each test a directory of its own for its input and pictures, and a check that picks the
// right reader for a picture by its extension.
class PlotRender : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's directories.
        dir_ = fs::temp_directory_path() /
               ("vek-plot-render-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can be used again, so a directory left by a run that was cut short is
        // cleared first; an old picture could otherwise pass for a new one.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Takes a picture's path; fails the test unless the file is a well-formed picture of
    // the format its extension names.
    static void expect_parses(const fs::path& path) {
        SCOPED_TRACE(path.string());
        // A fatal check returns from this helper alone: the calling test goes on to its next
        // picture.
        ASSERT_TRUE(fs::exists(path));
        ASSERT_GT(fs::file_size(path), 0u);
        const std::string ext = path.extension().string();
        if (ext == ".svg") {
            // A parse error or a failed assert ends Python with a non-zero status. ElementTree
            // puts the namespace in braces before the tag, so a root named svg without the SVG
            // namespace fails too.
            const test::ProcessRun run = test::run_program(
                {VEK_PYTHON3, "-c",
                 "import sys, xml.etree.ElementTree as E\n"
                 "root = E.parse(sys.argv[1]).getroot()\n"
                 "assert root.tag == '{http://www.w3.org/2000/svg}svg', root.tag\n",
                 path.string()});
            EXPECT_TRUE(run.exited && run.status == 0) << run.out << run.err;
        } else if (ext == ".pdf") {
            const test::ProcessRun run = test::run_program({VEK_PDFINFO, path.string()});
            ASSERT_TRUE(run.exited && run.status == 0)
                << "pdfinfo (Debian package poppler-utils, see tools/install-deps): " << run.out
                << run.err;
            EXPECT_NE(run.out.find("Pages:"), std::string::npos) << run.out;
            // One column of a paper wide: 3.3 in is 237.6 pt (pdfinfo rounds it).
            const std::size_t at = run.out.find("Page size:");
            ASSERT_NE(at, std::string::npos) << run.out;
            // "Page size:" is 10 characters long; strtod then skips the blanks and stops after the
            // first number, the width.
            const double width = std::strtod(run.out.c_str() + at + 10, nullptr);
            EXPECT_GE(width, 237.0) << run.out;
            EXPECT_LE(width, 238.0) << run.out;
        } else {
            // Any extension other than the three known ones fails here and does not go unchecked.
            ASSERT_EQ(ext, ".png");
            // A file shorter than the 8-byte signature gives a shorter string and so compares
            // unequal.
            EXPECT_EQ(test::slurp(path).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        }
    }

    fs::path dir_;
};

// Two plug-ins over three densities: measured, censored at the budget, and in between.
std::string sweep_csv() {
    std::string csv;
    // The header follows sweep_column_names and the cells are placed by index_of, so the order of
    // the columns is not repeated here.
    for (std::size_t i = 0; i < sweep_column_names.size(); ++i) {
        csv += (i ? "," : "") + std::string(sweep_column_names[i]);
    }
    csv += "\n";
    const char* const plugins[] = {"a.so", "b.so"};
    const char* const rows[][6] = {
        // density, ratio, solved, fraction, low, high
        {"3000", "3", "10", "1", "0.72", "1"},
        {"4000", "4", "5", "0.5", "0.24", "0.76"},
        {"5000", "5", "0", "0", "0", "0.28"},
    };
    for (const char* plugin : plugins) {
        for (const auto& r : rows) {
            SweepRow row;
            row[index_of(SweepColumn::density)] = r[0];
            row[index_of(SweepColumn::ratio)] = r[1];
            row[index_of(SweepColumn::instances)] = "10";
            row[index_of(SweepColumn::solved)] = r[2];
            row[index_of(SweepColumn::solved_fraction)] = r[3];
            row[index_of(SweepColumn::solved_low)] = r[4];
            row[index_of(SweepColumn::solved_high)] = r[5];
            // With none of the 10 instances solved the median is only known to reach the budget:
            // fuel_median is 100000 and the flag is 1. At density 4000, 5 are solved, so
            // fuel_exhausted is 10 - 5 = 5 and the median stays 700.
            const bool censored = std::string(r[2]) == "0";
            row[index_of(SweepColumn::fuel_median)] = censored ? "100000" : "700";
            row[index_of(SweepColumn::fuel_exhausted)] = std::to_string(10 - std::stoi(r[2]));
            row[index_of(SweepColumn::median_censored)] = censored ? "1" : "0";
            row[index_of(SweepColumn::fuel_budget)] = "100000";
            row[index_of(SweepColumn::plugin)] = plugin;
            for (std::size_t i = 0; i < row.size(); ++i) {
                // Cells are joined without quoting, so no value may hold a comma, a quote or a
                // line break.
                csv += (i ? "," : "") + row[i];
            }
            csv += "\n";
        }
    }
    return csv;
}

TEST_F(PlotRender, SweepIsWrittenAsSvgPdfAndTheFormatAsked) {
    // The temporary stream is closed at the end of this statement, so the whole CSV is on disk
    // before a plot reads it.
    std::ofstream(dir_ / "sweep.csv") << sweep_csv();
    for (const char* asked : {"sweep.svg", "sweep.pdf", "sweep.png"}) {
        SCOPED_TRACE(asked);
        SweepPlot plot;
        plot.csv_path = (dir_ / "sweep.csv").string();
        plot.out_path = (dir_ / asked).string();
        plot.format = plot_format_for(plot.out_path);
        plot.title = "two plug-ins";
        plot.inputs = {plot.csv_path};
        draw_sweep_plot(plot);
        // SVG and PDF are expected whichever format was asked for; asking for PNG adds a third
        // file, which the check after this loop reads.
        for (const char* written : {"sweep.svg", "sweep.pdf"}) {
            expect_parses(dir_ / written);
        }
        expect_parses(dir_ / asked);
    }
}

ResultRecord run(std::uint64_t index, const char* plugin, const char* outcome, std::int64_t fuel) {
    ResultRecord r;
    r.index = index;
    // Gives 64 characters for an index of one digit, which holds for the indices 0 to 4 used
    // below.
    r.seed = std::string(63, '0') + std::to_string(index);
    r.variables = 20;
    r.density = 4260;
    // Depends on the index alone, so the two plug-ins' records of one index name the same
    // instance.
    r.identity = "instance " + std::to_string(index);
    r.outcome = outcome;
    r.fuel_used = fuel;
    r.fuel_budget = 100000;
    r.wall_seconds = 0.01;
    r.plugin = plugin;
    return r;
}

TEST_F(PlotRender, CactusAndScatterAreWrittenAsSvgPdfAndPng) {
    std::vector<CompareRecord> records;
    // Read in pairs, the columns cover each case of a comparison: both solve the first two, with a
    // faster once and b once, then a alone, b alone, and neither. 100000 equals the budget set by
    // run and is turned into fuel_exhausted below.
    const std::int64_t a_fuel[] = {100, 2000, 30000, 100000, 100000};
    const std::int64_t b_fuel[] = {300, 1000, 100000, 4000, 100000};
    for (std::uint64_t i = 0; i < 5; ++i) {
        CompareRecord r;
        r.a = run(i, "/p/a.so", a_fuel[i] < 100000 ? "solved" : "fuel_exhausted", a_fuel[i]);
        r.b = run(i, "/p/b.so", b_fuel[i] < 100000 ? "solved" : "fuel_exhausted", b_fuel[i]);
        records.push_back(r);
    }
    draw_compare_plots(records, dir_.string());
    for (const char* name : {"cactus", "scatter"}) {
        // Going through plot_formats means that a format added there is expected for both pictures
        // as well.
        for (const PlotFormat format : plot_formats) {
            expect_parses(dir_ / (std::string(name) + plot_extension(format)));
        }
    }
}

} // namespace
} // namespace vek::host
