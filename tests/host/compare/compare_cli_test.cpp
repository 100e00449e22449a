// vek compare as a user runs it, on tiny instances: kelvane against itself (identical,
// fuel ratio exactly 1), kelvane against the kit's random-walk plug-in (different, with
// counts that agree with two separate batches), resuming, the regression flag, and the
// pictures.
#include "tests/support/scratch_dir.hpp"
#include "tests/support/vek_run.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vek::test {
namespace {

namespace fs = std::filesystem;

// 40 instances of 40 variables just above the threshold: about half are satisfiable,
// and every solve ends within a small budget.
const std::string instances = "--seeds 0..39 --variables 40 --density 4260 --fuel 3000000 -j 4";

class Compare : public test::ScratchDirTest {
protected:
    std::string out() const { return (dir_ / "out").string(); }

    std::vector<boost::json::object> lines(const fs::path& path) const {
        std::vector<boost::json::object> result;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            result.push_back(boost::json::parse(line).as_object());
        }
        return result;
    }

    std::string read(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(Compare, KelvaneAgainstItselfIsIdenticalWithFuelRatioOne) {
    const ProcessRun run = vek("compare libkelvane.so " VEK_PLUGIN_PATH " " + instances +
                               " --quiet --expect-same-behaviour --out " + out());
    ASSERT_EQ(run.status, 0) << run.out;
    const auto records = lines(fs::path(out()) / "compare.jsonl");
    ASSERT_EQ(records.size(), 40u);
    for (const auto& r : records) {
        EXPECT_TRUE(r.at("same_reports").as_bool());
        EXPECT_TRUE(r.at("same_signature").as_bool());
        EXPECT_EQ(r.at("fuel_ratio").to_number<double>(), 1.0);
    }
    EXPECT_NE(run.out.find("B: same behaviour on 40/40"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("fuel \u00d71 [1, 1]"), std::string::npos) << run.out;
    const std::string summary_text = read(fs::path(out()) / "summary.json");
    const boost::json::object summary = boost::json::parse(summary_text).as_object();
    EXPECT_EQ(summary.at("behaviour").at("same").to_number<int>(), 40);
    EXPECT_EQ(summary.at("fuel_ratio").at("geometric_mean").to_number<double>(), 1.0);
    EXPECT_EQ(summary.at("solved").at("only_a").to_number<int>(), 0);

    // A rerun resumes: nothing runs again, and the summary (with its seeded bootstrap
    // intervals) is the same, byte for byte.
    const ProcessRun rerun =
        vek("compare libkelvane.so " VEK_PLUGIN_PATH " " + instances + " --quiet --out " + out());
    ASSERT_EQ(rerun.status, 0) << rerun.out;
    EXPECT_NE(rerun.out.find("0 run now, 40 already recorded"), std::string::npos) << rerun.out;
    EXPECT_EQ(lines(fs::path(out()) / "compare.jsonl").size(), 40u);
    EXPECT_EQ(read(fs::path(out()) / "summary.json"), summary_text);
}

TEST_F(Compare, RandomWalkDiffersAndItsCountsAgreeWithSeparateBatches) {
    const ProcessRun run = vek("compare libkelvane.so " VEK_WALK_PLUGIN_PATH " " + instances +
                               " --quiet --expect-same-behaviour --out " + out());
    EXPECT_EQ(run.status, 1) << run.out; // the regression flag sees the difference
    EXPECT_NE(run.out.find("B: behaviour differs on"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("--expect-same-behaviour: the reports differ"), std::string::npos);

    // The two plug-ins' batches, run separately on the same instances.
    std::size_t solved[2] = {};
    const char* plugins[2] = {"libkelvane.so", VEK_WALK_PLUGIN_PATH};
    for (int side = 0; side < 2; ++side) {
        const fs::path file = dir_ / ("side" + std::to_string(side) + ".jsonl");
        const ProcessRun batch = vek("batch --plugin " + std::string(plugins[side]) + " " +
                                     instances + " --quiet --out " + file.string());
        ASSERT_EQ(batch.status, 0) << batch.out;
        for (const auto& r : lines(file)) {
            solved[side] += r.at("outcome").as_string() == "solved" ? 1 : 0;
        }
    }
    const boost::json::object summary =
        boost::json::parse(read(fs::path(out()) / "summary.json")).as_object();
    const auto& s = summary.at("solved").as_object();
    EXPECT_EQ(s.at("a").to_number<std::size_t>(), solved[0]);
    EXPECT_EQ(s.at("b").to_number<std::size_t>(), solved[1]);
    EXPECT_LT(summary.at("behaviour").at("same").to_number<int>(), 40);
    EXPECT_FALSE(summary.at("behaviour").at("first_differing").as_array().empty());
}

TEST_F(Compare, PlotsAreSvgAndPngWithEveryLabel) {
    // A budget that cuts some runs short, so that the scatter has censored points.
    const ProcessRun run = vek("compare libkelvane.so " VEK_WALK_PLUGIN_PATH
                               " --seeds 0..9 --variables 40 --density 4260 --fuel 60000 -j 4 "
                               "--quiet --out " +
                               out());
    ASSERT_EQ(run.status, 0) << run.out;
    for (const char* name : {"cactus", "scatter"}) {
        const std::string svg = read(fs::path(out()) / (std::string(name) + ".svg"));
        EXPECT_NE(svg.find("<svg"), std::string::npos) << name;
        EXPECT_NE(svg.find("</svg>"), std::string::npos) << name;
        EXPECT_NE(svg.find("fuel units, log scale"), std::string::npos) << name;
        const std::string png = read(fs::path(out()) / (std::string(name) + ".png"));
        EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << name;
    }
    const std::string scatter = read(fs::path(out()) / "scatter.svg");
    EXPECT_NE(scatter.find("B = A (diagonal)"), std::string::npos);
    EXPECT_NE(scatter.find("solved by"), std::string::npos);
    EXPECT_NE(read(fs::path(out()) / "cactus.svg").find("instances solved (count)"),
              std::string::npos);
}

TEST_F(Compare, RefusesMissingInstancesAndAnotherBudget) {
    const ProcessRun none = vek("compare libkelvane.so libkelvane.so --out " + out());
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.out.find("needs instances"), std::string::npos) << none.out;
    ASSERT_EQ(vek("compare libkelvane.so libkelvane.so --seeds 0..1 --variables 40 "
                  "--fuel 100000 --quiet --out " +
                  out())
                  .status,
              0);
    // The same budget again compares nothing more, even when the last line lost its
    // newline (it is a whole comparison, kept); another budget is another plan, which the
    // folder refuses, keeping its comparisons.
    const fs::path file = fs::path(out()) / "compare.jsonl";
    std::string text = read(file);
    ASSERT_EQ(text.back(), '\n');
    text.pop_back();
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    const ProcessRun same = vek("compare libkelvane.so libkelvane.so --seeds 0..1 "
                                "--variables 40 --fuel 100000 --quiet --out " +
                                out());
    EXPECT_EQ(same.status, 0) << same.out;
    EXPECT_NE(same.out.find("0 run now, 2 already recorded"), std::string::npos) << same.out;
    EXPECT_EQ(lines(fs::path(out()) / "compare.jsonl").size(), 2u);
    const ProcessRun other = vek("compare libkelvane.so libkelvane.so --seeds 0..1 "
                                 "--variables 40 --fuel 200000 --quiet --out " +
                                 out());
    EXPECT_EQ(other.status, 2) << other.out;
    EXPECT_NE(other.out.find("100000"), std::string::npos) << other.out;
    EXPECT_EQ(lines(fs::path(out()) / "compare.jsonl").size(), 2u);
}

} // namespace
} // namespace vek::test
