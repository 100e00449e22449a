// The rerun commands that vek prints, run as a user would paste them: each reproduces its
// record's fuel and signature, for every kind of record (generated, file, file under a
// chosen seed, hyperparameters, limits, another plug-in, a file name that is not UTF-8);
// the report's batch line names each file once with its --seeds; a comparison prints
// the commands of the instances that differ.
#include "tests/support/scratch_dir.hpp"
#include "tests/support/shell_quote.hpp"
#include "tests/support/vek_run.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vek::test {
namespace {

namespace fs = std::filesystem;

// The fuel and signature that a vek solve printed.
struct Printed {
    std::string fuel;
    std::string signature;
};

Printed printed(const std::string& out) {
    Printed p;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string key, value;
        words >> key >> value;
        if (key == "fuel") {
            p.fuel = value;
        } else if (key == "signature") {
            p.signature = value;
        }
    }
    return p;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class RerunCommands : public ScratchDirTest {
protected:
    // Runs a command line in the scratch folder with `vek` standing for the built tool.
    ProcessRun shell(const std::string& command) const {
        return run_program({"/bin/bash", "-c",
                            "cd " + quoted(dir_.string()) + " && vek() { " + quoted(VEK_TOOL) +
                                " \"$@\"; } && " + command});
    }
    void generate(const std::string& name, int seed) const {
        ASSERT_EQ(shell("vek generate --seed " + std::to_string(seed) +
                        " --variables 200 --density 4000 -o " + name)
                      .status,
                  0);
    }
    const std::string not_utf8 = "b\xff.cnf";
};

TEST_F(RerunCommands, EachRecordsCommandReproducesItsFuelAndSignature) {
    generate("a.cnf", 1);
    ASSERT_NO_THROW(fs::copy_file(dir_ / "a.cnf", dir_ / not_utf8));
    const std::string out = " -q -j 4 --fuel 2000000 --out r.jsonl";
    // The hyperparameters text is parsed under the fuel meter, so a rerun without it (or
    // with another) charges other fuel, with kelvane and with the random walk alike.
    const std::vector<std::string> batches = {
        "vek batch --seeds 0..2 --variables 30 --density 3000 --hyperparameters "
        "'{\"flips\": \"it'\\''s\"}' --timeout 60" +
            out,
        "vek batch a.cnf $'b\\xff.cnf'" + out,
        "vek batch --seeds 0..3 a.cnf" + out,
        "vek batch --plugin " VEK_WALK_PLUGIN_PATH " --seeds 5..6 --variables 30 --density 3000 "
        "--hyperparameters '{\"walk\": 2}'" +
            out,
    };
    for (const std::string& b : batches) {
        const ProcessRun run = shell(b);
        ASSERT_EQ(run.status, 0) << b << "\n" << run.out << run.err;
    }
    // The table's rows and the records, in the same order.
    const ProcessRun table = shell("vek summarize --per-run r.jsonl");
    const ProcessRun json = shell("vek summarize --per-run --format json r.jsonl");
    ASSERT_EQ(table.status, 0) << table.err;
    ASSERT_EQ(json.status, 0) << json.err;
    std::vector<std::string> rows = lines_of(table.out);
    rows.erase(rows.begin()); // the head
    const std::vector<std::string> records = lines_of(json.out);
    ASSERT_EQ(rows.size(), records.size());
    ASSERT_EQ(records.size(), 3u + 2u + 4u + 2u);

    std::set<std::string> kinds;
    // The runs of the file under chosen seeds: fuel and report digest.
    std::map<std::string, std::set<std::string>> runs_of_file;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const boost::json::object record = boost::json::parse(records[i]).as_object();
        const std::size_t at = rows[i].find("  vek solve ");
        ASSERT_NE(at, std::string::npos) << rows[i];
        const std::string command = rows[i].substr(at + 2);
        const bool file = record.contains("file") || record.contains("file_hex");
        const bool seeded = record.contains("seed_given");
        kinds.insert(!file ? "generated" : seeded ? "file under a seed" : "file");
        if (record.contains("file_hex")) {
            kinds.insert("file not UTF-8");
            EXPECT_NE(command.find("$'b\\xff.cnf'"), std::string::npos) << command;
        }
        if (record.at("hyperparameters").is_string()) {
            kinds.insert("hyperparameters");
        }
        const ProcessRun rerun = shell(command);
        ASSERT_EQ(rerun.status, 0) << command << "\n" << rerun.out << rerun.err;
        const Printed p = printed(rerun.out);
        EXPECT_EQ(p.fuel, std::to_string(record.at("fuel_used").as_int64())) << command;
        EXPECT_EQ(p.signature, std::to_string(record.at("signature").to_number<std::uint64_t>()))
            << command;
        if (seeded) {
            runs_of_file[command.substr(command.rfind(' '))].insert(
                std::to_string(record.at("fuel_used").as_int64()) + " " +
                std::string(record.at("reports_sha256").as_string()));
        }
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"generated", "file", "file under a seed",
                                            "file not UTF-8", "hyperparameters"}));
    // The seed decides the run, so that these commands without --seed would give another.
    ASSERT_EQ(runs_of_file.size(), 1u);
    EXPECT_GT(runs_of_file.begin()->second.size(), 1u);
}

TEST_F(RerunCommands, TheReportNamesEachFileOnceWithItsSeeds) {
    generate("a.cnf", 1);
    generate("b.cnf", 2);
    ASSERT_EQ(
        shell("vek batch --seeds 0..199 a.cnf b.cnf --fuel 1000 -q -j 8 --out s.jsonl").status, 0);
    ASSERT_EQ(shell("vek report s.jsonl -o s.html").status, 0);
    std::ifstream in(dir_ / "s.html");
    std::stringstream page;
    page << in.rdbuf();
    const std::string html = page.str();
    const std::string open = "<code class=\"command\">";
    const std::size_t at = html.find(open);
    ASSERT_NE(at, std::string::npos);
    const std::string line =
        html.substr(at + open.size(), html.find("</code>", at) - at - open.size());
    EXPECT_EQ(line.rfind("vek batch --plugin ", 0), 0u) << line;
    EXPECT_NE(line.find(" --fuel 1000 --seeds 0..199 a.cnf b.cnf"), std::string::npos) << line;
    EXPECT_LT(line.size(), 300u) << line;
    EXPECT_EQ(html.find(open, at + 1), std::string::npos) << "one line for one family";
    // Each row's rerun command names its seed.
    EXPECT_NE(html.find("--seed 199 b.cnf"), std::string::npos);
}

TEST_F(RerunCommands, AComparisonPrintsTheCommandsOfTheInstancesThatDiffer) {
    // Two plug-ins: every instance differs, and the summary lists each with both commands.
    const ProcessRun run = shell("vek compare libkelvane.so " VEK_WALK_PLUGIN_PATH
                                 " --seeds 0..1 --variables 30 --density 3000 --quiet --out cmp");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::ifstream in(dir_ / "cmp" / "compare.jsonl");
    // The lines by instance identity ("seed/variables/density"), as the summary names them.
    std::map<std::string, boost::json::object> compared;
    for (std::string line; std::getline(in, line);) {
        const boost::json::object c = boost::json::parse(line).as_object();
        const boost::json::object& a = c.at("a").as_object();
        compared[std::string(a.at("seed").as_string()) + "/30/3000"] = c;
    }
    ASSERT_EQ(compared.size(), 2u);
    const std::vector<std::string> lines = lines_of(run.out);
    std::size_t listed = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("differs:") == std::string::npos) {
            continue;
        }
        ASSERT_LT(i + 2, lines.size());
        const std::string identity = lines[i].substr(lines[i].find("differs: ") + 9);
        ASSERT_EQ(compared.count(identity), 1u) << lines[i];
        for (const auto& [line, side] : {std::pair(lines[i + 1], "a"), {lines[i + 2], "b"}}) {
            const std::size_t at = line.find("vek solve ");
            ASSERT_NE(at, std::string::npos) << line;
            const std::string command = line.substr(at);
            const boost::json::object& record = compared.at(identity).at(side).as_object();
            EXPECT_NE(command.find(std::string(record.at("plugin").as_string())), std::string::npos)
                << command;
            const Printed p = printed(shell(command).out);
            EXPECT_EQ(p.fuel, std::to_string(record.at("fuel_used").as_int64())) << command;
            EXPECT_EQ(p.signature,
                      std::to_string(record.at("signature").to_number<std::uint64_t>()))
                << command;
        }
        ++listed;
    }
    EXPECT_EQ(listed, 2u) << run.out;
}

} // namespace
} // namespace vek::test
