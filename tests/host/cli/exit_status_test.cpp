// Every vek command keeps one meaning per exit status: 0 solved, 1 not solved (or a report
// failed verification), 2 bad usage or input, 3 fuel ran out, 4 the run failed (a crash,
// a time-out, a plug-in that failed or did not load, a result that could not be written).
// Each table runs vek as a user types it and checks the status and what vek said.
#include "tests/support/vek_run.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vek {
namespace {

namespace fs = std::filesystem;
using test::ProcessRun;
using test::vek;

struct Case {
    std::string arguments;
    int status;
    std::string says;         // a substring of what vek printed
    std::string never = {};   // a substring it must not print
    std::string created = {}; // a file that must not exist afterwards (before starting anything)
};

// Runs every row in a fresh scratch directory and checks its status and its words.
class ExitStatus : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) /
               ("vek_exit_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(path(name)) << text;
        return path(name);
    }

    void check(const std::vector<Case>& cases, const std::string& shell_prefix = "") const {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.arguments);
            for (const fs::directory_entry& e : fs::directory_iterator(dir_)) {
                if (e.path().extension() == ".jsonl" || e.path().extension() == ".svg" ||
                    e.path().extension() == ".csv") {
                    fs::remove(e.path());
                }
            }
            const ProcessRun run = vek(c.arguments, shell_prefix);
            EXPECT_EQ(run.status, c.status) << run.out;
            EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
            if (!c.never.empty()) {
                EXPECT_EQ(run.out.find(c.never), std::string::npos) << run.out;
            }
            if (!c.created.empty()) {
                EXPECT_FALSE(fs::exists(path(c.created))) << c.created;
            }
        }
    }

    fs::path dir_;
};

const std::string uf20 = std::string(VEK_DATA_DIR) + "/satlib/uf20-91/uf20-01.cnf";

std::string nested(int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) {
        text += "{\"a\":";
    }
    text += "1";
    text += std::string(static_cast<std::size_t>(levels), '}');
    return text;
}

TEST_F(ExitStatus, MalformedHyperparametersAreBadInputBeforeAnyRun) {
    const std::string batch = "batch --seeds 0..3 --variables 20 --out " + path("r.jsonl");
    const std::string sweep =
        "sweep --variables 20 --densities 3000 --seeds 2 --out " + path("p.svg");
    const std::string bad = "--hyperparameters: expected one JSON object: ";
    const std::vector<Case> cases = {
        {"solve --hyperparameters '{' " + uf20, 2, bad + "incomplete JSON"},
        {"solve --hyperparameters '' " + uf20, 2, bad + "incomplete JSON"},
        {"solve --hyperparameters '{} x' " + uf20, 2, bad + "extra data"},
        {"solve --hyperparameters '{\"a\":1,}' " + uf20, 2, bad + "syntax error"},
        {"solve --hyperparameters '[1]' " + uf20, 2, bad + "the text is an array"},
        {"solve --hyperparameters '\"text\"' " + uf20, 2, bad + "the text is a string"},
        {"solve --hyperparameters '" + nested(128) + "' " + uf20, 2,
         bad + "nested deeper than 127 levels"},
        // What the plug-in takes, the host takes: the deepest nesting and white space.
        {"solve --hyperparameters '" + nested(127) + "' " + uf20, 0, "verdict     solved"},
        {"solve --hyperparameters ' {\"a\": [1, 2]}\t' " + uf20, 0, "verdict     solved"},
        {batch + " --hyperparameters '{\"a\":'", 2, bad + "incomplete JSON", "", "r.jsonl"},
        {batch + " --hyperparameters 'null'", 2, bad + "the text is null", "", "r.jsonl"},
        {sweep + " --hyperparameters '{}}'", 2, bad + "extra data", "", "p.jsonl"},
        {sweep + " --hyperparameters '" + nested(200) + "'", 2, bad + "nested deeper", "",
         "p.jsonl"},
    };
    check(cases);
}

TEST_F(ExitStatus, AResultsFileThatCannotBeWrittenExitsFour) {
    // A file size limit of one block makes a record's write fail after a few (EFBIG; the
    // signal that would kill vek for it is ignored), as a full disk would.
    const std::string limited = "trap '' XFSZ; ulimit -f 1;";
    const std::string batch =
        "batch --seeds 0..39 --variables 20 --density 3000 --fuel 2000000 --quiet --out " +
        path("r.jsonl");
    const std::string sweep =
        "sweep --variables 20 --densities 3000:3500:500 --seeds 10 --fuel 2000000 --quiet "
        "--out " +
        path("p.svg");
    const std::string cannot = "cannot write to the results file";
    check({{batch, 4, cannot + " " + path("r.jsonl")}, {sweep, 4, cannot + " " + path("p.jsonl")}},
          limited);
    // Without the limit the same commands succeed; a results path that is no file at all
    // is bad usage.
    check({
        {batch, 0, "40 run now"},
        {sweep, 0, "plot " + path("p.svg")},
        {"batch --seeds 0..1 --variables 20 --out /dev/full", 2, "is not a regular file"},
    });
}

TEST_F(ExitStatus, TimeoutsAreCheckedAlikeByEveryCommand) {
    const std::string batch =
        "batch --seeds 0..1 --variables 20 --density 3000 --quiet --out " + path("r.jsonl");
    const std::string sweep =
        "sweep --variables 20 --densities 3000 --seeds 2 --quiet --out " + path("p.svg");
    std::vector<Case> cases;
    for (const std::string& command : {"solve " + uf20, batch, sweep}) {
        for (const char* text : {"-1", "nan", "inf", "-inf", "1e400", "ten", "5s", "''"}) {
            const std::string shown = std::string(text) == "''" ? "" : text;
            cases.push_back({command + " --timeout " + text, 2,
                             "--timeout '" + shown + "' must be a finite number of seconds"});
        }
    }
    // A limit of weeks is a limit like any other (poll's wait must not wrap negative).
    cases.push_back({"solve --timeout 2.5e6 " + uf20, 0, "verdict     solved"});
    cases.push_back({"solve --timeout 0 " + uf20, 0, "verdict     solved"});
    cases.push_back({batch + " --timeout 2.5e6", 0, "2 run now"});
    check(cases);
}

TEST_F(ExitStatus, NegativeValuesOfUnsignedOptionsAreNamedAsTyped) {
    const std::string batch = "batch --seeds 0..1 --variables 20 --out " + path("r.jsonl");
    const std::string sweep =
        "sweep --variables 20 --densities 3000 --seeds 2 --out " + path("p.svg");
    const char* wrapped = "18446744073709551611";
    const std::vector<Case> cases = {
        {"solve --variables -5", 2, "--variables: '-5' is negative", wrapped},
        {"solve --density -5", 2, "--density: '-5' is negative", wrapped},
        {"generate --variables -5 --density 4000", 2, "--variables: '-5' is negative", wrapped},
        {"generate --variables 5 --density -4000", 2, "--density: '-4000' is negative"},
        {"batch --seeds 0..1 --variables -5 --out " + path("r.jsonl"), 2,
         "--variables: '-5' is negative", wrapped, "r.jsonl"},
        {batch + " --density -1", 2, "--density: '-1' is negative", "", "r.jsonl"},
        {batch + " --jobs -2", 2, "--jobs: '-2' is negative", "", "r.jsonl"},
        {batch + " -j ' -3'", 2, "--jobs: ' -3' is negative", "", "r.jsonl"},
        {"sweep --variables -5 --densities 3000 --out " + path("p.svg"), 2,
         "--variables: '-5' is negative", wrapped, "p.jsonl"},
        {sweep + " --seeds -5", 2, "--seeds: '-5' is negative", wrapped, "p.jsonl"},
        {sweep + " --jobs -1", 2, "--jobs: '-1' is negative", "", "p.jsonl"},
    };
    check(cases);
}

TEST_F(ExitStatus, APlugInThatReturnedAnErrorHasNotSolved) {
    // The all-true assignment that the plug-in reports satisfies this formula; the error
    // it returns afterwards still makes the run a failure.
    const std::string cnf = write("all_true.cnf", "p cnf 2 2\n1 2 0\n1 -2 0\n");
    const std::string plugin = std::string("--plugin ") + VEK_ERRORING_PLUGIN_PATH + " ";
    const std::vector<Case> cases = {
        {"solve " + plugin + cnf, 4, "verdict     failed: the plug-in returned an error",
         "verdict     solved"},
        {"solve " + plugin + cnf, 4, "error       the test plug-in fails after its first report"},
        {"solve --competition " + plugin + cnf, 0, "\ns UNKNOWN\n", "s SATISFIABLE"},
        {"solve --solution-out " + path("s.txt") + " " + plugin + cnf, 4,
         "no satisfying assignment to write", "", "s.txt"},
        {"batch --quiet " + plugin + "--out " + path("r.jsonl") + " " + cnf, 0, "1 run now"},
    };
    check(cases);
    // The record of the batch, the last row, is not solved either.
    std::ifstream in(path("r.jsonl"));
    std::stringstream record;
    record << in.rdbuf();
    EXPECT_NE(record.str().find("\"outcome\":\"failed\""), std::string::npos) << record.str();
    EXPECT_EQ(record.str().find("\"outcome\":\"solved\""), std::string::npos) << record.str();
    EXPECT_NE(record.str().find("\"error\":\"the test plug-in fails"), std::string::npos);
}

} // namespace
} // namespace vek
