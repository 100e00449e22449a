// Results of several settings in one merge or one file, through vek as a user runs it:
// two plug-ins or two budgets merged are two families in every output, and a rerun
// with other hyperparameters or another timeout runs every instance again.
#include "tests/support/scratch_dir.hpp"
#include "tests/support/vek_run.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace vek::test {
namespace {

namespace fs = std::filesystem;

const std::string instances = "--seeds 0..4 --variables 30 --density 3000 -q -j 2";

class ResultsIdentity : public ScratchDirTest {
protected:
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    ProcessRun batch(const std::string& options, const std::string& out) const {
        return vek("batch " + instances + " " + options + " --out " + path(out));
    }

    std::size_t lines(const std::string& name) const {
        std::ifstream in(dir_ / name);
        std::size_t n = 0;
        for (std::string line; std::getline(in, line);) {
            ++n;
        }
        return n;
    }

    std::string read(const std::string& name) const {
        std::ifstream in(dir_ / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The families of `vek summarize --format json` of the files.
    boost::json::array families(const std::string& files) const {
        const ProcessRun run = vek("summarize --format json " + files + " 2>/dev/null");
        EXPECT_EQ(run.status, 0) << run.out;
        return boost::json::parse(run.out).as_array();
    }

    static std::size_t count(const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos;
             at = text.find(part, at + 1)) {
            ++n;
        }
        return n;
    }
};

TEST_F(ResultsIdentity, TwoPluginsMergedAreTwoFamiliesEverywhere) {
    ASSERT_EQ(batch("--fuel 1000000", "mk.jsonl").status, 0);
    ASSERT_EQ(batch("--fuel 1000000 --plugin " VEK_WALK_PLUGIN_PATH, "mr.jsonl").status, 0);
    const std::string both = path("mk.jsonl") + " " + path("mr.jsonl");

    const ProcessRun table = vek("summarize " + both);
    ASSERT_EQ(table.status, 0) << table.out;
    EXPECT_EQ(table.out.find("duplicate"), std::string::npos) << table.out;
    EXPECT_EQ(count(table.out, "instances                 5"), 2u) << table.out;
    EXPECT_NE(table.out.find(std::string("plug-in ") + VEK_PLUGIN_PATH), std::string::npos);
    EXPECT_NE(table.out.find(std::string("plug-in ") + VEK_WALK_PLUGIN_PATH), std::string::npos);

    const boost::json::array json = families(both);
    ASSERT_EQ(json.size(), 2u);
    for (const boost::json::value& f : json) {
        EXPECT_EQ(f.at("instances").as_int64(), 5);
        EXPECT_EQ(f.at("duplicates").as_int64(), 0);
    }
    EXPECT_NE(json[0].at("plugin_sha256"), json[1].at("plugin_sha256"));

    const ProcessRun csv = vek("summarize --format csv " + both);
    EXPECT_EQ(count(csv.out, "\n"), 3u) << csv.out; // the header and one row per family

    // The per-run rows keep every record of both.
    const ProcessRun rows = vek("summarize --per-run --format csv " + both);
    EXPECT_EQ(count(rows.out, "\n"), 11u) << rows.out;
    EXPECT_EQ(count(rows.out, VEK_WALK_PLUGIN_PATH), 5u);

    ASSERT_EQ(vek("report " + both + " -o " + path("r.html")).status, 0);
    const std::string page = read("r.html");
    EXPECT_GE(count(page, std::string("plug-in ") + VEK_WALK_PLUGIN_PATH), 1u);
    EXPECT_GE(count(page, std::string("plug-in ") + VEK_PLUGIN_PATH), 1u);
}

TEST_F(ResultsIdentity, TwoBudgetsMergedAreTwoFamiliesAndOneFileHoldsBoth) {
    ASSERT_EQ(batch("--fuel 100000", "a.jsonl").status, 0);
    ASSERT_EQ(batch("--fuel 200000", "b.jsonl").status, 0);
    const boost::json::array json = families(path("a.jsonl") + " " + path("b.jsonl"));
    ASSERT_EQ(json.size(), 2u);
    EXPECT_EQ(json[0].at("fuel_budget").as_int64(), 100000);
    EXPECT_EQ(json[1].at("fuel_budget").as_int64(), 200000);

    // The second budget in the first file: every instance runs again, both stay.
    const ProcessRun again = batch("--fuel 200000", "a.jsonl");
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_NE(again.out.find("5 run now, 0 already recorded"), std::string::npos) << again.out;
    EXPECT_EQ(lines("a.jsonl"), 10u);
    EXPECT_EQ(families(path("a.jsonl")).size(), 2u);
    // Merged with the other file's copy of that budget: duplicates, counted once.
    const boost::json::array merged = families(path("a.jsonl") + " " + path("b.jsonl"));
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[1].at("instances").as_int64(), 5);
    EXPECT_EQ(merged[1].at("duplicates").as_int64(), 5);
}

TEST_F(ResultsIdentity, ChangedHyperparametersOrTimeoutResumedRunAgain) {
    struct Case {
        const char* first;
        const char* second;
        const char* second_named; // in the second family's heading
    };
    for (const Case& c : {
             Case{"", "--hyperparameters '{}'", "hyperparameters {}"},
             Case{"--hyperparameters '{}'", "--hyperparameters '{ }'", "hyperparameters { }"},
             Case{"--timeout 100", "--timeout 200", "timeout 200 s"},
             Case{"", "--timeout 300", "timeout 300 s"},
         }) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        fs::remove(dir_ / "r.jsonl");
        ASSERT_EQ(batch(std::string("--fuel 1000000 ") + c.first, "r.jsonl").status, 0);
        const ProcessRun changed = batch(std::string("--fuel 1000000 ") + c.second, "r.jsonl");
        ASSERT_EQ(changed.status, 0) << changed.out;
        EXPECT_NE(changed.out.find("5 run now, 0 already recorded"), std::string::npos)
            << changed.out;
        // The same settings again run nothing more.
        const ProcessRun same = batch(std::string("--fuel 1000000 ") + c.second, "r.jsonl");
        EXPECT_NE(same.out.find("0 run now, 5 already recorded"), std::string::npos) << same.out;
        EXPECT_EQ(lines("r.jsonl"), 10u);
        const ProcessRun table = vek("summarize " + path("r.jsonl"));
        EXPECT_EQ(count(table.out, "instances                 5"), 2u) << table.out;
        EXPECT_NE(table.out.find(c.second_named), std::string::npos) << table.out;
    }
}

// A file's record names the file as given, its size as read and the SHA-256 of its
// content (the same for a compressed copy), and the seed it ran under; every record
// names the settings, the child's CPU time and memory, and the machine.
TEST_F(ResultsIdentity, RecordsNameTheFileItsContentAndWhatTheRunCost) {
    {
        std::ofstream out(dir_ / "a.cnf");
        out << "c seed 0500000000000000000000000000000000000000000000000000000000000000\n"
               "p cnf 3 2\n1 -2 0\n2 3 0\n";
    }
    ASSERT_EQ(run_shell("cd " + dir_.string() + " && gzip -k a.cnf").status, 0);
    const ProcessRun run = vek("batch -q --fuel 1000000 --timeout 60 --memory-limit 1G --out " +
                               path("f.jsonl") + " " + path("a.cnf") + " " + path("a.cnf.gz"));
    ASSERT_EQ(run.status, 0) << run.out;
    const ProcessRun hash = run_shell("sha256sum " + path("a.cnf"));
    const std::string content_sha256 = hash.out.substr(0, 64);
    std::ifstream in(dir_ / "f.jsonl");
    std::size_t records = 0;
    for (std::string line; std::getline(in, line); ++records) {
        const boost::json::object r = boost::json::parse(line).as_object();
        const std::string file(r.at("file").as_string());
        SCOPED_TRACE(file);
        EXPECT_EQ(r.at("file_bytes").as_int64(), static_cast<std::int64_t>(fs::file_size(file)));
        EXPECT_EQ(r.at("file_sha256").as_string(), content_sha256);
        EXPECT_EQ(r.at("seed").as_string(), "05" + std::string(62, '0'));
        EXPECT_TRUE(r.at("hyperparameters").is_null());
        EXPECT_EQ(r.at("timeout_seconds").to_number<double>(), 60.0);
        EXPECT_EQ(r.at("memory_limit_bytes").as_int64(), 1 << 30);
        EXPECT_FALSE(r.contains("memory_limit_default"));
        EXPECT_GE(r.at("user_seconds").to_number<double>(), 0.0);
        EXPECT_GE(r.at("system_seconds").to_number<double>(), 0.0);
        EXPECT_GT(r.at("peak_rss_bytes").as_int64(), 0);
        EXPECT_FALSE(r.at("host").as_string().empty());
        EXPECT_FALSE(r.at("kernel").as_string().empty());
        EXPECT_GT(r.at("cpus").as_int64(), 0);
    }
    EXPECT_EQ(records, 2u);
}

} // namespace
} // namespace vek::test
