// A plug-in that misbehaves on one instance of a batch, in each way a hostile or broken
// child can: the batch completes, every other instance keeps its ordinary record, and
// the bad one gets the outcome that says what happened. Nothing it started outlives the
// batch.
#include "tests/support/address_sanitizer.hpp"
#include "tests/support/process.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace vek::test {
namespace {

namespace fs = std::filesystem;

std::map<std::int64_t, boost::json::object> records_by_index(const fs::path& path) {
    std::map<std::int64_t, boost::json::object> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const boost::json::object r = boost::json::parse(line).as_object(); // whole JSON
        out[r.at("index").as_int64()] = r;
    }
    return out;
}

TEST(MisbehavingPlugin, TheBatchCompletesAndOnlyTheBadInstanceShowsIt) {
    struct Case {
        const char* mode;
        const char* extra; // further options
        const char* outcome;
        const char* error; // part of the bad record's error
    };
    const Case cases[] = {
        {"forged-length", "", "crashed", "malformed report stream"},
        {"forged-tag", "", "crashed", "malformed report stream"},
        {"spew", "--timeout 2", "timed-out", "time limit of 2 s"},
        {"sleep", "--timeout 1", "timed-out", "time limit of 1 s"},
        {"allocate", "--memory-limit 256M", "crashed", "memory limit of 256 MiB reached"},
        // An ordinary outcome: the fork is refused, and anything it started must be gone.
        {"fork", "--logs", "", ""},
    };
    const fs::path dir = fs::temp_directory_path() / ("vek-misbehave-" + std::to_string(getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        if (std::string(c.extra).find("--memory-limit") != std::string::npos &&
            under_address_sanitizer) {
            continue; // its shadow memory alone is beyond any limit worth testing
        }
        fs::remove_all(dir);
        fs::create_directories(dir);
        const fs::path out = dir / "r.jsonl";
        const fs::path pids = dir / "pids";
        const ProcessRun run = run_shell(
            "VEK_MISBEHAVE=" + std::string(c.mode) + " VEK_MISBEHAVE_PIDS='" + pids.string() +
            "' " VEK_BINARY " batch --quiet --plugin " VEK_MISBEHAVING_PLUGIN_PATH
            " --variables 8 --density 2000 --seeds 0..3 --jobs 4 --out '" +
            out.string() + "' " + c.extra +
            (std::string(c.extra) == "--logs" ? " '" + (dir / "logs").string() + "'" : ""));
        EXPECT_EQ(run.status, 0) << run.out;
        const auto records = records_by_index(out);
        ASSERT_EQ(records.size(), 4u) << run.out;
        for (const auto& [index, r] : records) {
            SCOPED_TRACE(index);
            const std::string outcome(r.at("outcome").as_string());
            if (index != 1 || c.outcome[0] == '\0') {
                EXPECT_TRUE(outcome == "solved" || outcome == "not-solved") << outcome;
                EXPECT_EQ(r.at("reports").as_int64(), 1);
                continue;
            }
            EXPECT_EQ(outcome, c.outcome);
            ASSERT_TRUE(r.contains("error"));
            const std::string error(r.at("error").as_string());
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
        if (std::string(c.mode) == "fork") {
            std::string logged;
            for (const auto& log : fs::directory_iterator(dir / "logs")) {
                std::ifstream in(log.path());
                logged.append(std::istreambuf_iterator<char>(in), {});
            }
            EXPECT_NE(logged.find("fork refused"), std::string::npos) << logged;
        }
        std::ifstream started(pids);
        for (pid_t pid; started >> pid;) {
            EXPECT_TRUE(process_ended(pid)) << "process " << pid
                                            << " started by the plug-in outlived "
                                               "the batch";
        }
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace vek::test
