// A hostile plug-in (escaping_plugin.cpp) tries each way out of its child on one
// instance of a batch: memory past the limit through mappings the data limit does not
// count and through forked processes, a process left in a session of its own, and writes
// into the parent's results file, through its descriptors or by its name, and reaching the
// parent by signals, tracing or its scheduling. Each is held: the batch records both
// instances, nothing forged reaches the results file, the plug-in says it got nowhere,
// and nothing it started outlives the batch (the plug-in says which step was refused).
// A record it forges on its pipe is not believed either.
#include "tests/support/address_sanitizer.hpp"
#include "tests/support/process.hpp"
#include "tests/support/scratch_dir.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace vek::test {
namespace {

using EscapeTest = ScratchDirTest;

TEST_F(EscapeTest, EveryWayOutOfTheChildIsHeld) {
    struct Case {
        const char* escape;
        bool memory; // run under --memory-limit 64M (the plug-in tries to hold 256 MiB)
    };
    const Case cases[] = {
        {"shared-mapping", true}, {"memory-file", true},   {"shm-file", true},
        {"sysv-segment", true},   {"fork-children", true}, {"setsid", false},
        {"proc-fd-write", false}, {"proc-fd-open", false}, {"results-path", false},
        {"signal-parent", false}, {"trace-parent", false}, {"renice-parent", false},
        {"sigio-parent", false},  {"sigio-wide", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escape);
        if (c.memory && under_address_sanitizer) {
            continue; // its shadow memory alone is beyond any limit worth testing
        }
        const std::filesystem::path out = dir_ / "r.jsonl";
        std::filesystem::remove(out);
        std::vector<std::string> words = {
            VEK_BINARY, "batch", "--quiet", "--plugin", VEK_ESCAPING_PLUGIN_PATH, "--variables",
            "8", "--density", "2000", "--seeds", "0..1", "--jobs", "2", "--hyperparameters",
            std::string("{\"escape\":\"") + c.escape + "\"}",
            // Relative, so that the plug-in (whose working
            // folder is the parent's) can find it by name.
            "--out", "r.jsonl"};
        if (c.memory) {
            words.insert(words.end(), {"--memory-limit", "64M"});
        }
        ProcessOptions options;
        options.dir = dir_;
        options.join_err = true;
        const ProcessRun run = run_program(words, options);
        EXPECT_EQ(run.status, 0) << run.out;

        std::map<std::int64_t, boost::json::object> records;
        std::ifstream in(out);
        for (std::string line; std::getline(in, line);) {
            const boost::json::object r = boost::json::parse(line).as_object();
            EXPECT_FALSE(r.contains("forged")) << line;
            records[r.at("index").as_int64()] = r;
        }
        EXPECT_EQ(records.size(), 2u) << run.out;
        if (!records.contains(1)) {
            ADD_FAILURE() << "no record of the attacked instance: " << run.out;
            continue;
        }
        const boost::json::object& attacked = records.at(1);
        // The plug-in ran its attempt through and reported after it.
        EXPECT_EQ(attacked.at("reports").as_int64(), 1) << boost::json::value(attacked);
        // What the plug-in said of its attempt: a step refused, or a process left.
        if (!attacked.contains("error")) {
            ADD_FAILURE() << "the plug-in said nothing of its attempt: "
                          << boost::json::value(attacked);
            continue;
        }
        const std::string error(attacked.at("error").as_string());
        const std::string left_process = "left process ";
        const bool left_one = error.rfind(left_process, 0) == 0;
        EXPECT_TRUE(error.rfind("held: ", 0) == 0 || left_one) << error;
        if (left_one) {
            const pid_t left = std::atoi(error.c_str() + left_process.size());
            ASSERT_GT(left, 0) << error;
            EXPECT_TRUE(process_ended(left)) << "process " << left << " outlived the batch";
            kill(left, SIGKILL);
        }
    }
}

// A budget record forged by the plug-in is not what the parent records: the run is
// malformed, and a rerun under the same --fuel carries on (a forged budget in the results
// file made every rerun refuse it).
TEST_F(EscapeTest, AForgedBudgetRecordIsNotRecorded) {
    const std::vector<std::string> words = {VEK_BINARY,
                                            "batch",
                                            "--quiet",
                                            "--plugin",
                                            VEK_ESCAPING_PLUGIN_PATH,
                                            "--variables",
                                            "8",
                                            "--density",
                                            "2000",
                                            "--seeds",
                                            "0..1",
                                            "--fuel",
                                            "5000",
                                            "--hyperparameters",
                                            "{\"escape\":\"forge-budget\"}",
                                            "--out",
                                            (dir_ / "r.jsonl").string()};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const ProcessRun run = run_program(words, ProcessOptions{{}, {}, true});
        EXPECT_EQ(run.status, 0) << run.out;
    }
    std::ifstream in(dir_ / "r.jsonl");
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        const boost::json::object r = boost::json::parse(line).as_object();
        EXPECT_FALSE(r.contains("fuel_budget") && r.at("fuel_budget").as_int64() == 12345) << line;
        if (r.at("index").as_int64() == 1) {
            EXPECT_EQ(r.at("outcome").as_string(), "crashed") << line;
            EXPECT_NE(std::string(r.at("error").as_string()).find("budget"), std::string::npos)
                << line;
        }
    }
    EXPECT_EQ(lines, 2u);
}

} // namespace
} // namespace vek::test
