// External DIMACS solvers: their command templates and answers read in-process, and vek
// batch running the test solver in each of its modes (every kind of answer recorded as
// its outcome, the process tree ended and measured), and a real solver from the
// distribution whose models are verified end to end.
#include "host/errors/errors.hpp"
#include "host/external/solver_command.hpp"
#include "host/external/solver_output.hpp"
#include "tests/support/address_sanitizer.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tests/support/vek_run.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace vek::test {
namespace {

namespace fs = std::filesystem;
using boost::json::object;
using host::SolverClaim;

// Exercises the splitting of solver commands, the filling of placeholders and the reading of
// answers by direct calls, then starts vek through run_vek and judges it by the files and messages
// it leaves. read_records turns a results file with one JSON object per line into objects, and
// text_of takes fields out of them for the checks. The first argument of the test solver selects
// its behaviour, and its diagnostics come back in the error field of the record, which shows what
// the solver was given. ExternalSolverBatch keeps the formula and the output files of a test in
// the scratch directory dir_.
std::vector<object> read_records(const fs::path& path) {
    std::vector<object> records;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        records.push_back(boost::json::parse(line).as_object());
    }
    return records;
}

// Gives an empty string for a field that is absent or not a string, so that a comparison with an
// expected text fails with a readable message instead of an exception.
std::string text_of(const object& r, const char* key) {
    const boost::json::value* v = r.if_contains(key);
    return v != nullptr && v->is_string() ? std::string(v->get_string()) : "";
}

TEST(SolverCommand, WordsAreSplitAsAShellSplitsThemWithoutExpansion) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
    };
    // Quotes and backslashes are resolved as in a shell, but nothing is expanded: $HOME, *.cnf, ~
    // and backquotes stay as typed. A quoted part joins the text it touches, so --opt='{file}' is
    // one word, and '' makes an empty word, whereas plain blanks make none.
    const Case cases[] = {
        {"yalsat {file} {seed}", {"yalsat", "{file}", "{seed}"}},
        {"  a\t b  ", {"a", "b"}},
        {"s 'two words' \"dq \\\" $HOME\" x\\ y", {"s", "two words", "dq \" $HOME", "x y"}},
        {"s '' end", {"s", "", "end"}},
        {"s *.cnf ~ $PATH `x`", {"s", "*.cnf", "~", "$PATH", "`x`"}},
        {"s --opt='{file}'", {"s", "--opt={file}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(host::split_command(c.text), c.words);
    }
    // An open quote or a final backslash leaves a word unfinished, and a text of blanks has no
    // program to run, so each of them must throw.
    for (const char* bad : {"s 'open", "s \"open", "s end\\", "   "}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(host::split_command(bad), host::InputError);
    }
}

TEST(SolverCommand, OptionNamesTheSolverAndChecksItsPlaceholders) {
    // The name is what stands before the first equals sign. The template is kept twice, as typed
    // in text and split in words. The second argument tells whether the command is meant for a
    // shell.
    const host::SolverCommand c = host::parse_solver_option("pico=picosat -s {seed} {file}", false);
    EXPECT_EQ(c.name, "pico");
    EXPECT_EQ(c.text, "picosat -s {seed} {file}");
    EXPECT_EQ(c.words, (std::vector<std::string>{"picosat", "-s", "{seed}", "{file}"}));
    // Placeholders are filled in after the splitting, so the blank in the path does not break it
    // into two arguments and no quoting is needed. The value 30 has no placeholder in this
    // template and is left out.
    const host::Placeholders values{"/tmp/a b.cnf", "7", "30"};
    EXPECT_EQ(host::command_arguments(c, values),
              (std::vector<std::string>{"picosat", "-s", "7", "/tmp/a b.cnf"}));
    // For a shell the whole command is one argument of /bin/sh -c, so that the pipe works. The
    // path must now be quoted as it is filled in, or the shell would split it at the blank.
    const host::SolverCommand shell = host::parse_solver_option("s=x {file} | cat", true);
    EXPECT_EQ(host::command_arguments(shell, values),
              (std::vector<std::string>{"/bin/sh", "-c", "x '/tmp/a b.cnf' | cat"}));
    // In order: no name at all, an empty name, a name with a blank, no {file}, an unknown
    // placeholder, and a brace that is never closed.
    for (const char* bad : {"picosat {file}", "=picosat {file}", "a b=picosat {file}", "p=picosat",
                            "p=picosat {file} {seeds}", "p=picosat {file} {"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(host::parse_solver_option(bad, false), host::InputError);
    }
}

TEST(SolverCommand, SeedIsBytesZeroToThreeWithoutTheTopBit) {
    satisfiability::Seed seed{};
    EXPECT_EQ(host::solver_seed(seed), 0u);
    seed[0] = 7;
    EXPECT_EQ(host::solver_seed(seed), 7u);
    // Byte 0 is the lowest: 01, 02, 03 and ff make 0xff030201, and clearing the top bit leaves
    // 0x7f030201, which also fits a signed 32-bit integer.
    seed = {0x01, 0x02, 0x03, 0xff, 0x55}; // byte 4 and beyond do not count
    EXPECT_EQ(host::solver_seed(seed), 0x7f030201u);
    EXPECT_EQ(host::timeout_word(0), "0");
    // A fraction is rounded up to whole seconds, so the solver is not told a shorter limit than
    // the one given.
    EXPECT_EQ(host::timeout_word(2.1), "3");
    EXPECT_EQ(host::timeout_word(60), "60");
}

TEST(SolverOutput, AnswersAreReadByTheCompetitionRules) {
    struct Case {
        const char* output;
        std::optional<int> exit_status;
        SolverClaim claim;
        // The value of variable n is at index n - 1: 1 for true, 0 for false and 2 where the
        // answer gave none.
        std::vector<std::uint8_t> model; // 3 variables
        bool ended;
        const char* fault; // a part of it; empty: none
    };
    // A status line outweighs the exit status, which supplies the claim only when no such line was
    // printed: 10 means satisfiable and 20 unsatisfiable. Of two status lines the last one stands.
    // A bad literal sets a fault but does not stop the reading: "v 1 4 0" still gives variable 1
    // its value and still counts as ended. With "v 1 -1 0" the later value stays, and the 2 after
    // the terminating 0 in "v 1 0 2" is not taken into the model.
    const Case cases[] = {
        {"c hi\ns SATISFIABLE\nv 1 -2\nv 3 0\n", 10, SolverClaim::satisfiable, {1, 0, 1}, true, ""},
        {"s SATISFIABLE\r\nv -1 -2 -3 0\r\n", 0, SolverClaim::satisfiable, {0, 0, 0}, true, ""},
        {"s SATISFIABLE\nv 1 2\n", 10, SolverClaim::satisfiable, {1, 1, 2}, false, ""},
        {"s UNSATISFIABLE\n", 20, SolverClaim::unsatisfiable, {2, 2, 2}, false, ""},
        {"s UNKNOWN\n", 0, SolverClaim::unknown, {2, 2, 2}, false, ""},
        {"", 10, SolverClaim::satisfiable, {2, 2, 2}, false, ""},
        {"", 20, SolverClaim::unsatisfiable, {2, 2, 2}, false, ""},
        {"c nothing\n", 0, SolverClaim::none, {2, 2, 2}, false, ""},
        {"s SATISFIABLE\n", 20, SolverClaim::satisfiable, {2, 2, 2}, false, "exit status 20"},
        {"s SATISFIABLE\ns UNSATISFIABLE\n",
         10,
         SolverClaim::unsatisfiable,
         {2, 2, 2},
         false,
         "two status lines"},
        {"s MAYBE\n", 0, SolverClaim::none, {2, 2, 2}, false, "none of"},
        {"s SATISFIABLE\nv 1 4 0\n", 10, SolverClaim::satisfiable, {1, 2, 2}, true, "variable 4"},
        {"s SATISFIABLE\nv 1 -1 0\n", 10, SolverClaim::satisfiable, {0, 2, 2}, true, "both values"},
        {"s SATISFIABLE\nv 1 x 0\n",
         10,
         SolverClaim::satisfiable,
         {1, 2, 2},
         true,
         "not a literal"},
        {"s SATISFIABLE\nv 1 0 2\n",
         10,
         SolverClaim::satisfiable,
         {1, 2, 2},
         true,
         "after the terminating 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        // The 3 is the number of variables: it fixes the length of the model, even when no value
        // is printed, and makes 4 out of range.
        const host::SolverAnswer a = host::read_solver_output(c.output, c.exit_status, 3);
        EXPECT_EQ(a.claim, c.claim);
        EXPECT_EQ(a.model, c.model);
        EXPECT_EQ(a.model_ended, c.ended);
        // An expected empty fault is compared exactly, because searching for an empty text
        // succeeds in any string and would let an unexpected fault pass.
        if (*c.fault == '\0') {
            EXPECT_EQ(a.fault, "");
        } else {
            EXPECT_NE(a.fault.find(c.fault), std::string::npos) << a.fault;
        }
    }
}

class ExternalSolverBatch : public ScratchDirTest {
protected:
    // x1 or x2 or x3; x1 implies x2; x2 implies x3: all false falsifies the first clause.
    fs::path formula() {
        fs::path path = dir_ / "small.cnf";
        std::ofstream(path) << "p cnf 3 3\n1 2 3 0\n-1 2 0\n-2 3 0\n";
        return path;
    }
};

TEST_F(ExternalSolverBatch, EveryKindOfAnswerIsRecordedAsItsOutcome) {
    struct Case {
        const char* mode;
        std::vector<std::string> options;
        const char* outcome;
        bool verified;
        const char* error; // a part of the record's error
    };
    // The verified field turns false only in the wrong-model rows, where a solution was claimed
    // and its model is false, unterminated or missing. The formula does have solutions, yet the
    // unsat row keeps it true, since no assignment was put forward that could fail the check.
    const Case cases[] = {
        {"correct", {}, "solved", true, "test solver: mode correct"},
        {"wrong", {}, "wrong-model", false, "leaves clause 1 of 3 false"},
        {"no-end", {}, "wrong-model", false, "does not end with the literal 0"},
        {"unsat", {}, "unsat-claimed", true, "test solver: mode unsat"},
        {"unknown", {}, "not-solved", true, "test solver: mode unknown"},
        {"exit10", {}, "wrong-model", false, "printed no model"},
        {"crash", {}, "crashed", true, "killed by signal"},
        {"hang", {"--timeout", "0.5"}, "timed-out", true, "time limit of 0.5 s"},
        {"allocate", {"--memory-limit", "64M"}, "crashed", true, "memory limit of 64 MiB"},
        {"fork-busy", {}, "solved", true, "test solver"},
    };
    const fs::path file = formula();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        if (under_address_sanitizer && !c.options.empty() && c.options[0] == "--memory-limit") {
            continue; // the sanitizer's shadow memory alone is beyond any such limit
        }
        // Each mode has its own results file. Batches add to an existing file, so a shared one
        // would break the check for exactly one record.
        const fs::path out = dir_ / (std::string(c.mode) + ".jsonl");
        // The placeholders are passed on unfilled. vek fills them in for the run but records the
        // template, as the solver_command check below expects.
        std::vector<std::string> args = {
            "batch",       "-q",
            "--solver",    std::string("test=") + VEK_TEST_SOLVER + " " + c.mode + " {file} {seed}",
            file.string(), "-o",
            out.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProcessRun run = run_vek(dir_, args);
        // Asks only that vek itself exited. How the solver ended is read from the record, since
        // several modes crash or hang on purpose.
        ASSERT_TRUE(run.exited) << run.err;
        const std::vector<object> records = read_records(out);
        ASSERT_EQ(records.size(), 1u) << run.out << run.err;
        const object& r = records[0];
        EXPECT_EQ(text_of(r, "outcome"), c.outcome) << boost::json::serialize(r);
        EXPECT_EQ(r.at("verified").as_bool(), c.verified);
        // The error field carries the solver's diagnostics after a good run too, so a text in it
        // does not by itself mean failure.
        EXPECT_NE(text_of(r, "error").find(c.error), std::string::npos) << text_of(r, "error");
        // No fuel and no signature: the fields are absent, not zero; no plug-in either.
        for (const char* absent :
             {"fuel_budget", "fuel_used", "signature", "plugin", "plugin_sha256", "memory_peak"}) {
            EXPECT_FALSE(r.contains(absent)) << absent;
        }
        EXPECT_EQ(text_of(r, "solver"), "test");
        EXPECT_EQ(text_of(r, "solver_path"), VEK_TEST_SOLVER);
        EXPECT_EQ(text_of(r, "solver_sha256"), sha256sum(VEK_TEST_SOLVER));
        EXPECT_EQ(text_of(r, "solver_command"),
                  std::string(VEK_TEST_SOLVER) + " " + c.mode + " {file} {seed}");
        EXPECT_TRUE(r.at("user_seconds").is_double());
        EXPECT_GT(r.at("peak_rss_bytes").as_int64(), 0);
        // Running into the memory limit ends in the same signal as the plain crash, so the error
        // text is what tells the two records apart.
        if (std::string(c.mode) == "crash" || std::string(c.mode) == "allocate") {
            EXPECT_EQ(r.at("signal").as_int64(), SIGABRT);
        }
        if (std::string(c.mode) == "fork-busy") {
            // The child's CPU time, waited for by the solver, is the solve's.
            EXPECT_GE(r.at("user_seconds").as_double() + r.at("system_seconds").as_double(), 0.3);
        }
        // The single model of an external solver counts as one report.
        if (std::string(c.outcome) == "solved") {
            EXPECT_EQ(r.at("reports").as_int64(), 1);
        }
    }
}

TEST_F(ExternalSolverBatch, AChildLeftSleepingEndsWithTheSolve) {
    const fs::path pid_file = dir_ / "sleeper.pid";
    const fs::path out = dir_ / "r.jsonl";
    // The last word of the template names the file from which the pid of the sleeping child is
    // read once vek has returned.
    const ProcessRun run = run_vek(dir_, {"batch", "-q", "--solver",
                                          std::string("test=") + VEK_TEST_SOLVER +
                                              " fork-sleep {file} {seed} " + pid_file.string(),
                                          formula().string(), "-o", out.string()});
    ASSERT_TRUE(run.exited && run.status == 0) << run.out << run.err;
    EXPECT_EQ(text_of(read_records(out).at(0), "outcome"), "solved");
    const pid_t sleeper = std::stoi(slurp(pid_file));
    // Killed with the solver's process group before vek went on; once the init process
    // has reaped it, the pid is gone (a zombie until then, never asleep).
    std::string state;
    // The reaping is done by another process at a time the test does not control, so the state is
    // polled, up to 1000 times with a millisecond between. If the child lives on, the last state
    // seen ends up in the failure message.
    for (int i = 0; i < 1000; ++i) {
        std::ifstream stat("/proc/" + std::to_string(sleeper) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) {
            state = "gone";
            break;
        }
        // The line reads like "123 (name) S 1 ...". The name may itself hold blanks and
        // parentheses, so the search is for the last closing one, and the state letter stands two
        // characters after it.
        state = line.substr(line.rfind(')') + 2, 1);
        if (state == "Z") {
            break;
        }
        usleep(1000);
    }
    EXPECT_TRUE(state == "gone" || state == "Z") << "state " << state;
}

// --pin runs the solver's process (not confined, as it must exec) on the one CPU its
// record names, as it runs a plug-in's child.
TEST_F(ExternalSolverBatch, PinnedSolverRunsOnTheCpuItsRecordNames) {
    cpu_set_t own;
    CPU_ZERO(&own);
    // The mask is read in the test's own process. vek inherits it, so the CPUs it pins to are
    // expected to come from this set.
    ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
    // On a single CPU the solver would run where the record says even without pinning, and the
    // test would show nothing.
    if (CPU_COUNT(&own) < 2) {
        GTEST_SKIP() << "needs two CPUs in the affinity mask";
    }
    const fs::path out = dir_ / "pinned.jsonl";
    const std::string solver = std::string("test=") + VEK_TEST_SOLVER + " affinity {file}";
    // The seed range includes both ends, so 0..3 makes four records, with two solves running side
    // by side.
    const ProcessRun run =
        run_vek(dir_, {"batch", "-q", "--solver", solver, "--seeds", "0..3", "--variables", "12",
                       "--jobs", "2", "--pin", "-o", out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<object> records = read_records(out);
    ASSERT_EQ(records.size(), 4u);
    for (const object& r : records) {
        ASSERT_TRUE(r.contains("cpu")) << boost::json::serialize(r);
        const std::int64_t cpu = r.at("cpu").as_int64();
        EXPECT_TRUE(CPU_ISSET(static_cast<int>(cpu), &own));
        // The cpu field is what vek recorded and the text is what the solver found for itself.
        // Comparing the whole text leaves no room for a second CPU in the solver's mask.
        EXPECT_EQ(text_of(r, "error"), "affinity: " + std::to_string(cpu));
        EXPECT_EQ(text_of(r, "outcome"), "solved");
    }
}

TEST_F(ExternalSolverBatch, SeedFileAndLogsReachTheSolverAsDocumented) {
    const fs::path out = dir_ / "r.jsonl";
    const fs::path logs = dir_ / "logs";
    const std::string solver = std::string("test=") + VEK_TEST_SOLVER + " correct {file} {seed}";
    // Generated instances, written for the solver as DIMACS; index 7 is seed 7.
    ProcessRun run =
        run_vek(dir_, {"batch", "-q", "--solver", solver, "--seeds", "7", "--variables", "12", "-o",
                       out.string(), "--logs", logs.string()});
    ASSERT_TRUE(run.exited) << run.err;
    // A plain file is passed through as it is; a compressed one is decompressed for it.
    const fs::path plain = formula();
    // The -k keeps the plain file beside the compressed one, as the next batch reads both.
    ASSERT_EQ(std::system(("gzip -k " + plain.string()).c_str()), 0);
    // This batch writes to the same results file as the first, which is why three records are
    // expected: one generated instance and two files.
    run = run_vek(dir_, {"batch", "-q", "--solver", solver, plain.string(), plain.string() + ".gz",
                         "-o", out.string()});
    ASSERT_TRUE(run.exited) << run.err;
    const std::vector<object> records = read_records(out);
    ASSERT_EQ(records.size(), 3u);
    // The records come in finishing order: each is found by its instance.
    std::map<std::string, std::string> error_of;
    for (const object& r : records) {
        // A generated instance has no file field and goes under a key of its own. A record that is
        // absent would later read as an empty text and fail the search.
        error_of[r.contains("file") ? text_of(r, "file") : "generated"] = text_of(r, "error");
    }
    // An instance without a plain file on disk reaches the solver under a /proc path, and so does
    // the decompressed one below. The plain file keeps its own path, and both files run with seed
    // 0.
    EXPECT_NE(error_of["generated"].find("seed 7, file /proc/"), std::string::npos)
        << error_of["generated"];
    EXPECT_NE(error_of[plain.string()].find("seed 0, file " + plain.string()), std::string::npos)
        << error_of[plain.string()];
    EXPECT_NE(error_of[plain.string() + ".gz"].find("seed 0, file /proc/"), std::string::npos)
        << error_of[plain.string() + ".gz"];
    for (const object& r : records) {
        EXPECT_EQ(text_of(r, "outcome"), "solved");
    }
    ASSERT_TRUE(fs::is_directory(logs));
    // Only the first batch was given --logs, so there is a single log, that of seed 7. The folder
    // is scanned so that the test need not know the log's name.
    std::size_t logged = 0;
    for (const auto& entry : fs::directory_iterator(logs)) {
        EXPECT_NE(slurp(entry.path()).find("test solver: mode correct, seed 7"), std::string::npos);
        ++logged;
    }
    EXPECT_EQ(logged, 1u);
    // A rerun under the same solver finds every record; another command is another run.
    run = run_vek(dir_, {"batch", "--solver", solver, plain.string(), "-o", out.string()});
    // This run and the next go without -q, since the counts are read from what vek prints.
    EXPECT_NE(run.out.find("0 run now, 1 already recorded"), std::string::npos) << run.out;
    run =
        run_vek(dir_, {"batch", "--solver", solver + " extra", plain.string(), "-o", out.string()});
    EXPECT_NE(run.out.find("1 run now, 0 already recorded"), std::string::npos) << run.out;
    // vek replay runs plug-ins' solves again; it refuses a solver's record, naming its batch.
    run = run_vek(dir_, {"replay", out.string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("vek replay does not run"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("vek batch --solver"), std::string::npos) << run.err;
}

TEST_F(ExternalSolverBatch, BadSolverOptionsAreRefusedWithAdvice) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // Each row has one thing wrong: a program that cannot be found, a template without {file},
    // --shell with no solver to apply to, and a plug-in option beside a valid solver.
    const Case cases[] = {
        {{"--solver", "nosuch=vek-no-such-solver {file}"}, "not in PATH"},
        {{"--solver", "x=cat"}, "has no {file}"},
        {{"--shell"}, "give --solver"},
        {{"--solver", std::string("t=") + VEK_TEST_SOLVER + " correct {file}", "--hyperparameters",
          "{}"},
         "--hyperparameters is for plug-ins"},
    };
    for (const Case& c : cases) {
        // The seed gives the batch an instance to work on, so that the refusal is due to the
        // options of the row.
        std::vector<std::string> args = {"batch", "--seeds", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessRun run = run_vek(dir_, args);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

// The plug-in against the test solver, in both places: the same statistics as between
// plug-ins, with CPU time where the solver has no fuel; the report opens the folder.
TEST_F(ExternalSolverBatch, APlugInIsComparedWithTheSolverOnCpuTime) {
    // The solver spends 0.3 s of CPU time in a child on each instance: never nothing.
    const std::string solver = std::string("test=") + VEK_TEST_SOLVER + " fork-busy {file} {seed}";
    // Dropping the five characters of "test=" leaves the bare template, which the summary shows in
    // parentheses after the name.
    const std::string solver_name = "solver test (" + solver.substr(5) + ")";
    struct Case {
        std::vector<std::string> sides;
        std::string a, b;
    };
    // --solver puts the solver on side b and --solver-a puts it on side a. Both orders are run
    // because the fields of the summary and of each line go by side.
    const Case cases[] = {
        {{VEK_PLUGIN_PATH, "--solver", solver}, VEK_PLUGIN_PATH, solver_name},
        {{"--solver-a", solver, VEK_PLUGIN_PATH}, solver_name, VEK_PLUGIN_PATH},
    };
    for (const Case& c : cases) {
        // The position of the row in the array gives each comparison its own folder, cmp-0 or
        // cmp-1.
        const fs::path out = dir_ / ("cmp-" + std::to_string(&c - cases));
        std::vector<std::string> args = {"compare", "-q"};
        args.insert(args.end(), c.sides.begin(), c.sides.end());
        // A budget that ends the plug-in's walk on an instance without a solution soon.
        args.insert(args.end(), {"--seeds", "0..3", "--variables", "12", "--fuel", "10000000", "-o",
                                 out.string()});
        const ProcessRun run = run_vek(dir_, args);
        ASSERT_TRUE(run.exited) << run.out << run.err;
        const object summary = boost::json::parse(slurp(out / "summary.json")).as_object();
        EXPECT_EQ(text_of(summary, "plugin_a"), c.a);
        EXPECT_EQ(text_of(summary, "plugin_b"), c.b);
        // Both sides are expected to solve the same instances, so one count serves for a, for b
        // and for the CPU time ratio. The fuel ratio covers none, because the solver has no fuel
        // to compare.
        const std::int64_t both = summary.at("solved").at("a").as_int64();
        EXPECT_EQ(summary.at("solved").at("b").as_int64(), both);
        EXPECT_GT(both, 0);
        EXPECT_EQ(summary.at("fuel_ratio").at("instances").as_int64(), 0);
        EXPECT_EQ(summary.at("cpu_seconds_ratio").at("instances").as_int64(), both);
        EXPECT_NE(text_of(summary, "verdict").find("CPU time"), std::string::npos);
        for (const object& line : read_records(out / "compare.jsonl")) {
            // The solver is b in the first row and a in the second, so the sides are picked by
            // role before their fields are checked.
            const bool solver_is_a = c.a == solver_name;
            const object& plugin_side = line.at(solver_is_a ? "b" : "a").as_object();
            const object& solver_side = line.at(solver_is_a ? "a" : "b").as_object();
            EXPECT_TRUE(plugin_side.contains("fuel_used"));
            EXPECT_FALSE(solver_side.contains("fuel_used"));
            EXPECT_EQ(text_of(solver_side, "solver"), "test");
        }
        const ProcessRun report =
            run_vek(dir_, {"report", out.string(), "-o", (out / "page.html").string()});
        ASSERT_EQ(report.status, 0) << report.err;
        EXPECT_NE(slurp(out / "page.html").find("solver test: "), std::string::npos);
    }
}

// A sweep draws the solver as one more series; a submitted job runs it in each task.
TEST_F(ExternalSolverBatch, SweepAndSubmitTakeTheSolver) {
    const std::string solver = std::string("test=") + VEK_TEST_SOLVER + " correct {file} {seed}";
    // The table and the records are written beside the picture: sweep.svg brings sweep.csv, and
    // the solver's series goes to sweep-test.jsonl, after the name given in the option.
    const ProcessRun sweep = run_vek(
        dir_, {"sweep", "-q", "--solver", solver, "--plugin", VEK_PLUGIN_PATH, "--variables", "12",
               "--densities", "3000", "--instances", "3", "-o", (dir_ / "sweep.svg").string()});
    ASSERT_EQ(sweep.status, 0) << sweep.out << sweep.err;
    const std::string csv = slurp(dir_ / "sweep.csv");
    // The line break in the searched text ties the name to the last column, so a match elsewhere
    // in a row does not count.
    EXPECT_NE(csv.find(",test\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",kelvane\n"), std::string::npos) << csv;
    for (const object& r : read_records(dir_ / "sweep-test.jsonl")) {
        EXPECT_EQ(text_of(r, "outcome"), "solved");
        EXPECT_FALSE(r.contains("fuel_used"));
    }
    // With --dry-run the job folder is still written, so its script and description can be checked
    // without handing anything to a scheduler.
    const ProcessRun submit =
        run_vek(dir_, {"submit", "--solver", solver, "--seeds", "0..3", "--variables", "12",
                       "--tasks", "2", "--dir", (dir_ / "job").string(), "--dry-run"});
    ASSERT_EQ(submit.status, 0) << submit.err;
    const std::string script = slurp(dir_ / "job" / "job.sbatch");
    // The script quotes each word separately and keeps the template whole with its placeholders
    // unfilled, since they are to be filled in when a task runs.
    EXPECT_NE(script.find("'--solver' '" + solver + "'"), std::string::npos) << script;
    EXPECT_EQ(script.find("--plugin"), std::string::npos) << script;
    const object job = boost::json::parse(slurp(dir_ / "job" / "job.json")).as_object();
    // For a solver job this field holds the hash of the solver's program, although batch records
    // keep that under solver_sha256.
    EXPECT_EQ(text_of(job, "plugin_sha256"), sha256sum(VEK_TEST_SOLVER));
}

#ifdef VEK_PICOSAT
TEST_F(ExternalSolverBatch, APeerFromTheDistributionHasItsModelsVerified) {
    const fs::path out = dir_ / "r.jsonl";
    // The solver is given by bare name, and the record must show the full path found for it.
    // --version-arg names the argument that makes it print its version, which fills
    // solver_version.
    const ProcessRun run = run_vek(
        dir_, {"batch", "-q", "--solver", "picosat=picosat -s {seed} {file}", "--version-arg",
               "--version", "--seeds", "0..11", "--variables", "60", "-o", out.string()});
    ASSERT_TRUE(run.exited) << run.err;
    std::size_t solved = 0;
    for (const object& r : read_records(out)) {
        const std::string outcome = text_of(r, "outcome");
        // Some of the twelve generated instances may have no solution, and the solver may then
        // rightly say so. Any other outcome, such as a wrong model or a crash, fails.
        EXPECT_TRUE(outcome == "solved" || outcome == "unsat-claimed") << outcome;
        EXPECT_TRUE(r.at("verified").as_bool());
        EXPECT_EQ(text_of(r, "solver_path"), VEK_PICOSAT);
        EXPECT_FALSE(text_of(r, "solver_version").empty());
        solved += outcome == "solved" ? 1 : 0;
    }
    // Without at least one solved instance, no model would have been verified and the loop above
    // would prove little.
    EXPECT_GT(solved, 0u);
}
#endif

} // namespace
} // namespace vek::test
