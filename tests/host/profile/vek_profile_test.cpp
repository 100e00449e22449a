// vek profile on the shipped plug-ins (kelvane and the kit's random walk): for solves that
// return and solves that exhaust their budget, the profiling build reports the fuel and
// signature that `vek solve` reports for the plug-in itself, the profile's total is the
// fuel used to the unit, and the table, the lines, the callgrind file (read back by
// callgrind_annotate), the folded stacks (and vek report's flame graph of them) and a
// comparison of two builds all add up to it.
#include "tests/support/file_text.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tests/support/vek_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vek::test::vek;

class VekProfile : public vek::test::ScratchDirTest {};

// One solve line of vek profile.
struct SolveLine {
    std::string end;
    std::int64_t fuel_used = -1;
    std::uint64_t signature = 0;
    std::int64_t profile_total = -1;
    bool exact = false;
};

std::vector<SolveLine> solve_lines(const std::string& out) {
    static const std::regex line(
        R"(solve  \S+: (returned|fuel exhausted), [^\n]*; fuel used (\d+), signature (\d+); )"
        R"(profile total (-?\d+) \((exact|[^)]*)\))");
    std::vector<SolveLine> found;
    for (std::sregex_iterator m(out.begin(), out.end(), line), end; m != end; ++m) {
        found.push_back({(*m)[1], std::stoll((*m)[2]), std::stoull((*m)[3]), std::stoll((*m)[4]),
                         (*m)[5] == "exact"});
    }
    return found;
}

// The profile's total from its summary line.
std::int64_t profile_total(const std::string& out) {
    static const std::regex line(R"(over \d+ solves?: (-?\d+) fuel)");
    std::smatch m;
    return std::regex_search(out, m, line) ? std::stoll(m[1]) : -1;
}

// The sum of the first column of the table's rows (lines that start with a number).
std::int64_t first_column_sum(const std::string& out, std::size_t after) {
    std::istringstream lines(out.substr(after));
    std::string text;
    std::int64_t sum = 0;
    static const std::regex row(R"(^\s*(-?\d+)\s+-?\d+\.\d+%)");
    while (std::getline(lines, text)) {
        std::smatch m;
        if (std::regex_search(text, m, row)) {
            sum += std::stoll(m[1]);
        }
    }
    return sum;
}

struct Case {
    const char* name;
    std::string plugin;
    std::string instance; // vek profile's instance options
    std::string solve;    // the same instance for vek solve
    std::string fuel;
    bool exhausts;
};

TEST_F(VekProfile, FuelAndSignatureAreThePlugInsAndTheTotalIsTheFuelUsed) {
    const std::string walk = VEK_RANDOM_WALK;
    const std::string uf20 = std::string(VEK_SOURCE_DIR) + "/tests/data/satlib/uf20-91/uf20-01.cnf";
    const std::vector<Case> cases = {
        {"kelvane solves", "libkelvane.so", "--variables 1000 --seeds 1",
         "--variables 1000 --seed 1", "max", false},
        {"kelvane gives up", "libkelvane.so", "--variables 300 --density 6000 --seeds 2",
         "--variables 300 --density 6000 --seed 2", "max", false},
        {"kelvane exhausts", "libkelvane.so", "--variables 3000 --seeds 2",
         "--variables 3000 --seed 2", "5000000", true},
        {"kelvane exhausts its load value", "libkelvane.so", "--variables 100 --seeds 4",
         "--variables 100 --seed 4", "default", true},
        {"the walk solves a file", walk, uf20, uf20, "max", false},
        {"the walk exhausts", walk, "--variables 2000 --seeds 3", "--variables 2000 --seed 3",
         "20000000", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto solved =
            vek("solve --plugin " + c.plugin + " " + c.solve + " --fuel " + c.fuel + " 2>&1");
        const auto profiled = vek("profile --top 0 --plugin " + c.plugin + " " + c.instance +
                                  " --fuel " + c.fuel + " 2>&1");
        ASSERT_EQ(profiled.status, 0) << profiled.out;
        const std::vector<SolveLine> lines = solve_lines(profiled.out);
        ASSERT_EQ(lines.size(), 1U) << profiled.out;
        const SolveLine& line = lines[0];
        EXPECT_EQ(line.end, c.exhausts ? "fuel exhausted" : "returned");
        EXPECT_TRUE(line.exact) << profiled.out;
        EXPECT_EQ(line.profile_total, line.fuel_used);
        EXPECT_EQ(profile_total(profiled.out), line.fuel_used);
        EXPECT_EQ(first_column_sum(profiled.out, profiled.out.find("self fuel")), line.fuel_used);

        std::smatch m;
        if (c.exhausts) {
            ASSERT_NE(solved.out.find("fuel ran out"), std::string::npos) << solved.out;
            ASSERT_TRUE(
                std::regex_search(solved.out, m, std::regex(R"(all of a budget of (\d+) used)")));
            EXPECT_GE(line.fuel_used, std::stoll(m[1]));
            ASSERT_TRUE(std::regex_search(solved.out, m,
                                          std::regex(R"(signature   (\d+) \(printed at exh)")));
        } else {
            ASSERT_TRUE(std::regex_search(solved.out, m, std::regex(R"(fuel        (\d+) used)")))
                << solved.out;
            EXPECT_EQ(std::stoll(m[1]), line.fuel_used);
            ASSERT_TRUE(std::regex_search(solved.out, m, std::regex(R"(signature   (\d+))")));
        }
        EXPECT_EQ(std::stoull(m[1]), line.signature);
    }
}

TEST_F(VekProfile, AFamilyAddsUpAndEveryFileReadsBackWithTheTotal) {
    const std::string callgrind = (dir_ / "fuel.callgrind").string();
    const std::string folded = (dir_ / "fuel.folded").string();
    const auto run = vek("profile --seeds 0..2 --variables 500 --fuel 30000000 --callgrind " +
                         callgrind + " --folded " + folded + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<SolveLine> lines = solve_lines(run.out);
    ASSERT_EQ(lines.size(), 3U) << run.out;
    std::int64_t used = 0;
    for (const SolveLine& line : lines) {
        EXPECT_TRUE(line.exact);
        used += line.fuel_used;
    }
    EXPECT_EQ(profile_total(run.out), used);

    // callgrind_annotate's program total is the fuel used, with its thousands separators.
    const auto annotated =
        vek::test::run_shell(std::string(VEK_CALLGRIND_ANNOTATE) + " " + callgrind + " 2>&1");
    ASSERT_EQ(annotated.status, 0) << annotated.out;
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(annotated.out, m, std::regex(R"(([\d,]+) \(100\.0%\)  PROGRAM TOTALS)")))
        << annotated.out;
    std::string digits = m[1];
    digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
    EXPECT_EQ(std::stoll(digits), used);
    // Every context of the tree with fuel of its own is one stack, from entry_point down.
    std::istringstream stacks(vek::test::slurp(folded));
    std::string stack;
    std::int64_t folded_sum = 0;
    while (std::getline(stacks, stack)) {
        EXPECT_EQ(stack.rfind("entry_point", 0), 0U) << stack;
        folded_sum += std::stoll(stack.substr(stack.rfind(' ') + 1));
    }
    EXPECT_EQ(folded_sum, used);

    // vek report draws them: the flame graph's bottom frame holds the whole total.
    const std::string page = (dir_ / "page.html").string();
    const auto report = vek("report --profile " + folded + " -o " + page + " 2>&1");
    ASSERT_EQ(report.status, 0) << report.out;
    EXPECT_NE(vek::test::slurp(page).find("<title>all (" + folded + "): " + std::to_string(used) +
                                          " fuel, 100.00%</title>"),
              std::string::npos);
}

TEST_F(VekProfile, LinesComeFromTheSourcesAndAddUp) {
    const auto run = vek("profile --lines --top 0 --variables 500 --seeds 5 2>&1");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<SolveLine> lines = solve_lines(run.out);
    ASSERT_EQ(lines.size(), 1U) << run.out;
    EXPECT_EQ(first_column_sum(run.out, run.out.find("line (in function)")), lines[0].fuel_used);
    EXPECT_NE(run.out.find("kelvane/search_step.hpp:"), std::string::npos) << run.out;
}

TEST_F(VekProfile, ADifferenceOfTwoBuildsAccountsForTheWholeChange) {
    const auto run = vek("profile --top 0 --variables 500 --seeds 1 --fuel 20000000 --diff "
                         "libkelvane.so " +
                         std::string(VEK_RANDOM_WALK) + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<SolveLine> lines = solve_lines(run.out);
    ASSERT_EQ(lines.size(), 2U) << run.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.out, m, std::regex(R"(B - A: ([+-]\d+) fuel)")));
    const std::int64_t change = std::stoll(m[1]);
    EXPECT_EQ(change, lines[1].fuel_used - lines[0].fuel_used);
    // The rows' changes sum to the whole change; the walk's own functions gained.
    std::istringstream rows(run.out.substr(run.out.find("A self fuel")));
    std::string row;
    std::int64_t sum = 0;
    static const std::regex changed(R"(^\s*\d+\s+\d+\s+([+-]\d+)\s)");
    while (std::getline(rows, row)) {
        if (std::regex_search(row, m, changed)) {
            sum += std::stoll(m[1]);
        }
    }
    EXPECT_EQ(sum, change);
    EXPECT_NE(run.out.find("vek::random_walk::"), std::string::npos) << run.out;
}

TEST_F(VekProfile, ASolveCutShortIsNotPassedOffAsExact) {
    // Instance 0 of the default family runs for seconds; a tenth of one is its end.
    const auto run = vek("profile --timeout 0.1 --top 1 2>&1");
    EXPECT_EQ(run.status, 4) << run.out;
    EXPECT_NE(run.out.find("timed out"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("its profile is what ran before it ended"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("vek: the profile is not exact for every solve"), std::string::npos)
        << run.out;
}

TEST_F(VekProfile, ARequestItCannotServeIsBadInputThatSaysWhy) {
    struct Case {
        std::string arguments;
        std::vector<std::string> said;
    };
    const std::filesystem::path fake = dir_ / "libfake_profile.so";
    std::filesystem::create_symlink(VEK_PLUGIN_PATH, fake);
    const std::vector<Case> cases = {
        {"--plugin " + (dir_ / "libnothing.so").string(),
         {"libnothing_profile.so", "lib<NAME>_profile.so"}},
        // The plug-in itself under a profiling build's name.
        {"--plugin " + fake.string(), {"is not a profiling build", "__vek_profile_area"}},
        {"--diff libkelvane.so libkelvane.so --folded " + (dir_ / "f").string(),
         {"--diff compares the functions of two plug-ins"}},
        {"--top -1", {"--top '-1' is negative"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto run = vek("profile " + c.arguments + " 2>&1");
        EXPECT_EQ(run.status, 2) << run.out;
        for (const std::string& text : c.said) {
            EXPECT_NE(run.out.find(text), std::string::npos) << run.out;
        }
    }
}

} // namespace
