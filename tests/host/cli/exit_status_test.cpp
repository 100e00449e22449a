// Every vek command keeps one meaning per exit status: 0 solved, 1 not solved (or a report
// failed verification), 2 bad usage or input, 3 fuel ran out, 4 the run failed (a crash,
// a time-out, a plug-in that failed or did not load, a result that could not be written).
// Each table runs vek as a user types it and checks the status and what vek said.
#include "tests/support/scratch_dir.hpp"
#include "tests/support/vek_run.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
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
    std::string shell = {};   // shell text put before this row's command (a ulimit, a redirection)
};

// Runs every row in a fresh scratch directory and checks its status and its words.
class ExitStatus : public test::ScratchDirTest {
protected:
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
            const ProcessRun run = vek(c.arguments, shell_prefix + c.shell);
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

// Takes an entry count; returns a Solution text (Base64 of a zlib stream of the count as
// 8 little-endian bytes, then one byte per entry) that declares that many entries, all
// false. A billion entries compress to about a megabyte of text.
std::string solution_text_of_zeros(std::uint64_t entries) {
    z_stream z{};
    // Runs of one byte need only the run-length strategy, much faster than a match search.
    EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 8, Z_RLE), Z_OK);
    std::string compressed;
    const auto pump = [&](const unsigned char* data, std::size_t size, int flush) {
        z.next_in = const_cast<unsigned char*>(data);
        z.avail_in = static_cast<uInt>(size);
        int status = Z_OK;
        do {
            unsigned char out[1 << 16];
            z.next_out = out;
            z.avail_out = sizeof out;
            status = deflate(&z, flush);
            compressed.append(reinterpret_cast<const char*>(out), sizeof out - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    };
    unsigned char count[8];
    for (int i = 0; i < 8; ++i) {
        count[i] = static_cast<unsigned char>(entries >> (8 * i));
    }
    pump(count, sizeof count, Z_NO_FLUSH);
    const std::vector<unsigned char> zeros(1 << 20, 0);
    for (std::uint64_t left = entries; left > 0;) {
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
        pump(zeros.data(), piece, Z_NO_FLUSH);
        left -= piece;
    }
    pump(nullptr, 0, Z_FINISH);
    deflateEnd(&z);
    static constexpr char digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < compressed.size(); i += 3) {
        std::uint32_t group = static_cast<unsigned char>(compressed[i]) << 16;
        const std::size_t have = std::min<std::size_t>(3, compressed.size() - i);
        if (have > 1) {
            group |= static_cast<unsigned char>(compressed[i + 1]) << 8;
        }
        if (have > 2) {
            group |= static_cast<unsigned char>(compressed[i + 2]);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            text += k <= have ? digits[(group >> (18 - 6 * k)) & 63] : '=';
        }
    }
    return text;
}

// Takes the last descriptor to hold open; returns shell text that starts vek under a limit
// of 64 descriptors with 3..last already open (held by bash, since the tests' shell cannot
// name a descriptor above 9).
std::string crowded_to(int last) {
    return "ulimit -n 64; bash -c 'for fd in $(seq 3 " + std::to_string(last) +
           "); do eval \"exec $fd</dev/null\"; done; exec \"$0\" \"$@\"'";
}

// Takes a results file; returns its records' lines.
std::vector<std::string> record_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Takes a results file and the number of instances of its batch; checks it holds one
// record per instance, each with an outcome of the solve itself: solved or out of fuel
// (the budget is small), never a failure of the host to start it.
void expect_every_record_real(const std::string& path, std::size_t instances) {
    const std::vector<std::string> lines = record_lines(path);
    EXPECT_EQ(lines.size(), instances);
    for (const std::string& line : lines) {
        EXPECT_TRUE(line.find("\"outcome\":\"solved\"") != std::string::npos ||
                    line.find("\"outcome\":\"fuel-exhausted\"") != std::string::npos)
            << line;
        EXPECT_EQ(line.find("cannot"), std::string::npos) << line;
    }
}

TEST_F(ExitStatus, MalformedHyperparametersAreBadInputBeforeAnyRun) {
    const std::string batch = "batch --seeds 0..3 --variables 20 --out " + path("r.jsonl");
    const std::string sweep =
        "sweep --variables 20 --densities 3000 --instances 2 --out " + path("p.svg");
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
        "sweep --variables 20 --densities 3000:3500:500 --instances 10 --fuel 2000000 --quiet "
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
        "sweep --variables 20 --densities 3000 --instances 2 --quiet --out " + path("p.svg");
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

// A number takes the same forms in every command (1e9, 2.5e8, 250M; a density as 4200 or
// 4.2), each exact or refused with the reason while the command line is read, before
// anything runs or any file is made.
TEST_F(ExitStatus, NumbersTakeTheSameFormsInEveryCommand) {
    const std::string batch =
        "batch --seeds 0..1 --variables 2e1 --density 3.0 --quiet --out " + path("r.jsonl");
    const std::string sweep = "sweep --variables 2e1 --densities 3.0,4000 --instances 2 --quiet "
                              "--out " +
                              path("p.svg");
    const std::string compare = "compare libkelvane.so libkelvane.so --seeds 0..1 --variables "
                                "2e1 --density 3.0 --quiet --out " +
                                path("cmp");
    const std::string solve = "solve --seed 1 --variables 2e1 --density 3.0";
    std::vector<Case> cases = {
        {solve + " --fuel 2.5e8", 0, "(seed 1, density 3000): 20 variables, 60 clauses"},
        {"generate --variables 2e1 --density 4.2", 0, "p cnf 20 84\n"},
        {"generate --variables 20 --density 4.2605", 2,
         "--density '4.2605' names a fraction of a clause per 1000 variables"},
        {batch + " --fuel 1e8 --jobs 2", 0, "2 run now"},
        {sweep + " --fuel 1M", 0, "(4 run now, 0 already recorded)"},
        {compare + "-ok --fuel 1e8 --fuel-b 250M", 0, "2 instances, 2 run now"},
        // The sweep's count of instances is --instances; --seeds is a seed range everywhere.
        {"sweep --variables 20 --densities 3000 --seeds 2 --out " + path("p.svg"), 2, "--seeds", "",
         "p.jsonl"},
        {"sweep --variables 20 --densities 3000,4000 --instances 0 --out " + path("p.svg"), 2,
         "--instances must be from 1 to 50000000 for this many densities", "", "p.jsonl"},
        {"submit --tasks 1.5 --dir " + path("job"), 2, "--tasks '1.5' is not a whole number", "",
         "job"},
        {"batch --shard auto --shards 2k5 --out " + path("r.jsonl"), 2,
         "--shards '2k5' is not a count", "", "r.jsonl"},
        {compare + " --fuel-b 2.5", 2, "--fuel-b '2.5' is not a whole number", "", "cmp"},
    };
    for (const std::string& command : {solve, batch, sweep, compare}) {
        const std::string made = command == batch   ? "r.jsonl"
                                 : command == sweep ? "p.jsonl"
                                 : command == solve ? ""
                                                    : "cmp";
        cases.push_back({command + " --fuel 1e30", 2,
                         "--fuel '1e30' is too large: at most 9223372036854775807", "", made});
        cases.push_back({command + " --fuel 1.5e0", 2,
                         "--fuel '1.5e0' is not a whole number: give a whole number such as "
                         "250000, 2.5e8 or 1e9",
                         "", made});
        cases.push_back(
            {command + " --variables 1.5", 2, "--variables '1.5' is not a whole number", "", made});
    }
    for (const std::string& command : {solve, batch, compare}) {
        cases.push_back({command + " --density 4e3", 2, "--density '4e3' is not a density", "",
                         command == solve   ? ""
                         : command == batch ? "r.jsonl"
                                            : "cmp"});
    }
    check(cases);
}

TEST_F(ExitStatus, NegativeValuesOfUnsignedOptionsAreNamedAsTyped) {
    const std::string batch = "batch --seeds 0..1 --variables 20 --out " + path("r.jsonl");
    const std::string sweep =
        "sweep --variables 20 --densities 3000 --instances 2 --out " + path("p.svg");
    const char* wrapped = "18446744073709551611";
    const std::vector<Case> cases = {
        {"solve --variables -5", 2, "--variables '-5' is negative", wrapped},
        {"solve --density -5", 2, "--density '-5' is negative", wrapped},
        {"generate --variables -5 --density 4000", 2, "--variables '-5' is negative", wrapped},
        {"generate --variables 5 --density -4000", 2, "--density '-4000' is negative"},
        {"batch --seeds 0..1 --variables -5 --out " + path("r.jsonl"), 2,
         "--variables '-5' is negative", wrapped, "r.jsonl"},
        {batch + " --density -1", 2, "--density '-1' is negative", "", "r.jsonl"},
        {batch + " --jobs -2", 2, "--jobs '-2' is negative", "", "r.jsonl"},
        {batch + " -j ' -3'", 2, "--jobs ' -3' is negative", "", "r.jsonl"},
        {"sweep --variables -5 --densities 3000 --out " + path("p.svg"), 2,
         "--variables '-5' is negative", wrapped, "p.jsonl"},
        {sweep + " --instances -5", 2, "--instances '-5' is negative", wrapped, "p.jsonl"},
        {sweep + " --jobs -1", 2, "--jobs '-1' is negative", "", "p.jsonl"},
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

// What a hostile input or a short environment makes of each command: a status and a
// message, never an abort, and never a result lost or a batch refused for no reason. The
// results files here end in .results, so that the rows in between keep them.
TEST_F(ExitStatus, HostileInputsAndShortResourcesGetAStatusAndAMessage) {
    const std::string results = path("r.results");
    const std::string fixture =
        "batch --seeds 0..1 --variables 20 --fuel 2000000 --quiet --out " + results;
    const std::string fuelless = "batch --plugin " + std::string(VEK_ERRORING_PLUGIN_PATH) +
                                 " --variables 20 --quiet --out " + path("e.results");
    // The literal whose magnitude no signed word holds, in both instance forms.
    const std::string dimacs = write("min.cnf", "p cnf 3 1\n-9223372036854775808 0\n");
    const std::string json = write("min.json", "{\"seed\": \"" + std::string(64, '0') +
                                                   "\", \"num_variables\": 3, \"clauses\": "
                                                   "[[1, -9223372036854775808]]}");
    const std::string full = " > /dev/full";
    check({
        // The size is judged before anything is allocated (this used to abort).
        {"generate --variables 2147483646 --density 4294967295", 2, "clauses need at least"},
        {"solve " + uf20 + full, 4, "vek: cannot write to standard output"},
        {"solve --competition " + uf20 + full, 4, "vek: cannot write to standard output"},
        {fixture, 0, "2 run now"},
        {"summarize " + results + full, 4, "vek: cannot write to standard output"},
        {"summarize --format csv " + results + full, 4, "vek: cannot write to standard output"},
        // A plug-in without a fuel word has no load value to compare: carrying on with its
        // results file is not refused for a budget mismatch.
        {fuelless + " --seeds 0..1", 0, "2 run now, 0 already recorded"},
        {fuelless + " --seeds 0..3", 0, "2 run now, 2 already recorded", "fuel budget of"},
        {"solve " + dimacs, 2, "min.cnf:2: literal -9223372036854775808 is beyond the header's 3"},
        {"solve " + json, 2, "min.json: invalid literal in clause 0 of struct Challenge"},
        {"verify " + json + " " + uf20, 2, "invalid literal in clause 0"},
        // In a batch the file is that instance's failed run, with the reader's message.
        {"batch --quiet --out " + path("m.results") + " " + dimacs, 0, "failed                  1"},
    });
    EXPECT_EQ(record_lines(results).size(), 2u); // writing the summary failed, the file stays
    EXPECT_EQ(record_lines(path("e.results")).size(), 4u);
    const std::vector<std::string> refused = record_lines(path("m.results"));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].find("literal -9223372036854775808 is beyond"), std::string::npos)
        << refused[0];
}

// A Solution text of a megabyte that declares a billion entries, against a three-variable
// instance: verify judges the declared length before inflating, so it answers under an
// address-space limit that inflating the billion entries could not live with. (Run in
// the normal build only: the AddressSanitizer's shadow memory needs more address space.)
TEST_F(ExitStatus, AHugeDeclaredSolutionIsRefusedWithoutInflatingIt) {
    const std::string cnf = write("three.cnf", "p cnf 3 1\n1 2 3 0\n");
    const std::string huge = write("huge.txt", solution_text_of_zeros(1000000000));
    ASSERT_LT(fs::file_size(huge), 4u << 20);
    const std::string limited = "ulimit -v 400000;";
    check(
        {
            {"verify " + cnf + " " + huge, 1,
             "not verified: the solution assigns 1000000000 variables, the instance has 3"},
            // The limit leaves room for a real verification.
            {"solve --solution-out " + path("s.txt") + " " + cnf, 0, "verdict     solved"},
            {"verify " + cnf + " " + path("s.txt"), 0, "verified"},
        },
        limited);
}

// Far more jobs than the descriptor limit allows: the batch lowers --jobs and says so, and
// every instance gets the outcome of its solve. With most descriptors already taken (by
// the shell that starts vek), starting a solve can fail for lack of a pipe: the batch
// then runs fewer at once, or stops with status 4 and every record so far kept, and a
// rerun of the same command carries on to the end.
TEST_F(ExitStatus, ADescriptorLimitLowersJobsAndEveryRecordIsReal) {
    const std::string batch =
        "batch --seeds 0..39 --variables 20 --density 3000 --fuel 2000000 --jobs 300 --quiet "
        "--out ";
    const std::string limit = "ulimit -n 64;";
    check({{batch + path("j.results"), 0, "vek: --jobs 300 lowered to 8", "cannot create", "",
            limit}});
    expect_every_record_real(path("j.results"), 40);

    // Descriptors 3..52 already open when vek starts.
    const std::string crowded = crowded_to(52);
    const ProcessRun first = test::vek(batch + path("k.results"), crowded);
    SCOPED_TRACE(first.out);
    ASSERT_TRUE(first.status == 0 || first.status == 4);
    if (first.status == 4) {
        EXPECT_NE(first.out.find("rerun the same command to carry on"), std::string::npos);
        const ProcessRun again = test::vek(batch + path("k.results"), limit);
        EXPECT_EQ(again.status, 0) << again.out;
        EXPECT_NE(again.out.find("already recorded"), std::string::npos) << again.out;
    }
    expect_every_record_real(path("k.results"), 40);
}

// With one descriptor left, or none, the plug-in cannot even be loaded to read its fuel
// word: the machine's shortage (exit 4, rerun), not a wrong --plugin. (Run in the normal
// build only: the undefined-behaviour sanitizer's own checks need a pipe, and without a
// descriptor to make one they report every object as invalid.)
TEST_F(ExitStatus, NoDescriptorLeftToLoadThePlugInIsARunFailure) {
    const std::string batch =
        "batch --seeds 0..1 --variables 20 --quiet --out " + path("u.results");
    check({
        {batch, 4, "(loading the plug-in needs one)", "give the plug-in's path", "",
         crowded_to(61)},
        {batch, 4, "(loading the plug-in needs one)", "give the plug-in's path", "",
         crowded_to(62)},
    });
}

} // namespace
} // namespace vek
