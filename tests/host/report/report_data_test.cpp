// The report's data carries each family's summary as vek summarize --format json writes
// it (with rows per instance file run under several seeds) and each record's CPU time,
// for the page's run-length plots.
#include "host/batch/results_file.hpp"
#include "host/report/report_data.hpp"

#include <boost/json/parse.hpp>

#include <boost/json/array.hpp>
#include <boost/json/serialize.hpp>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace vek::host {
namespace {

// Six result lines built in memory go through read_results, the resulting records through
// write_report_data, and the JSON it writes is parsed back and checked. Two instance files run
// under seeds 0 to 2 must land in one family, with a summary over all runs and a row per file. The
// CPU times are checked apart from the summary, under the rows.
TEST(ReportData, FamiliesCarryTheirSummaryAndRowsTheirCpuTime) {
    std::string lines;
    for (int seed = 0; seed < 3; ++seed) {
        for (const char* file : {"a.cnf", "b.cnf"}) {
            // a.cnf is solved for seeds 0 and 1, b.cnf for seed 0 only: 3 of 6 runs, with unequal
            // counts per file so that swapped rows would show.
            const bool solved = seed < (file[0] == 'a' ? 2 : 1);
            lines += std::string(R"({"file":")") + file + R"(","seed_given":true,"seed":")" +
                     std::to_string(seed) + R"(","fuel_budget":100,"outcome":")" +
                     (solved ? "solved" : "fuel-exhausted") + R"(","fuel_used":)" +
                     (solved ? "10" : "100") + R"(,"user_seconds":0.5,"system_seconds":0.25})" +
                     "\n";
        }
    }
    std::istringstream in(lines);
    ReadResults read;
    read_results(in, read);
    ASSERT_EQ(read.records.size(), 6u);
    ReportSide side{"", {}};
    side.records.assign(read.records.begin(), read.records.end());
    std::ostringstream written;
    write_report_data(written, {side});
    // Held by value, since the parsed document is a temporary and a reference into it would
    // dangle.
    const boost::json::object data = boost::json::parse(written.str()).as_object();

    const boost::json::array& families = data.at("families").as_array();
    ASSERT_EQ(families.size(), 1u);
    const boost::json::object& summary = families[0].at("summary").as_object();
    SCOPED_TRACE(boost::json::serialize(summary));
    EXPECT_EQ(summary.at("instances").as_int64(), 6);
    EXPECT_EQ(summary.at("solved").as_int64(), 3);
    // (3 * 10 + 3 * 200) / 6; no timeout: no PAR-2 in seconds.
    EXPECT_DOUBLE_EQ(summary.at("par2_fuel").to_number<double>(), 105.0);
    EXPECT_FALSE(summary.contains("par2_cpu_seconds"));
    const boost::json::array& files = summary.at("per_instance").as_array();
    // Fatal on a mismatch, because the lines below index both entries.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].at("instance").as_string(), "a.cnf");
    EXPECT_EQ(files[0].at("solved").as_int64(), 2);
    EXPECT_EQ(files[1].at("solved").as_int64(), 1);

    const boost::json::array& cpu = data.at("rows").at("cpu").as_array();
    ASSERT_EQ(cpu.size(), 6u);
    for (const boost::json::value& c : cpu) {
        // User plus system time, 0.5 + 0.25, for solved and exhausted runs alike.
        EXPECT_DOUBLE_EQ(c.to_number<double>(), 0.75);
    }
}

} // namespace
} // namespace vek::host
