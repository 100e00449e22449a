// vek batch, sweep and summarize run as a user runs them: one verified record per
// instance under parallelism, every kind of outcome kept, a killed batch completed by a
// rerun, shards that add up to the whole batch, and plots that are real image files.
#include "challenges/satisfiability/generate_instance.hpp"
#include "host/batch/plan.hpp"
#include "host/readers/instance_io.hpp"
#include "tests/support/address_sanitizer.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/process.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tests/support/vek_run.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

namespace vek::test {
namespace {

namespace fs = std::filesystem;
using boost::json::object;
using test::sha256sum;

// Reads a results file of one JSON object per line, in file order. A torn or blank line makes the
// parse throw, so half-written output fails the calling test. A file that is missing reads as no
// records, which is why callers check the size of what they get.
std::vector<object> read_records(const fs::path& path) {
    std::vector<object> records;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        boost::json::value v = boost::json::parse(line); // every line must be whole JSON
        records.push_back(v.as_object());
    }
    return records;
}

// Records made from files named on the command line carry no index and are left out here, so a
// caller that needs them goes through the plain vector. On a duplicate index the first record
// stays in the map and the failure is noted without ending the test.
std::map<std::int64_t, object> by_index(const std::vector<object>& records) {
    std::map<std::int64_t, object> out;
    for (const object& r : records) {
        if (r.contains("index")) {
            EXPECT_TRUE(out.emplace(r.at("index").as_int64(), r).second)
                << "index " << r.at("index") << " recorded twice";
        }
    }
    return out;
}

// Counts lines without parsing them, so it can watch a file that vek is still appending to. A file
// not yet created counts as 0, and a last line without its newline still counts as one.
std::size_t line_count(const fs::path& path) {
    std::ifstream in(path);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) {
        ++n;
    }
    return n;
}

class BatchCli : public test::ScratchDirTest {
protected:
    // vek batch over small, quickly solved instances with the test's plug-in.
    ProcessRun batch(std::vector<std::string> args) {
        // The fixed part goes in front because the subcommand must come first; the caller's
        // options and instance files follow it. Tests that look at vek's own standard error build
        // their arguments themselves, since -q silences it.
        args.insert(args.begin(), {"batch", "--plugin", VEK_PLUGIN_PATH, "-q"});
        return run_vek(dir_, args);
    }

    void write_instance(const std::string& name, std::uint64_t variables, std::uint32_t density) {
        const satisfiability::Challenge c = satisfiability::generate_instance(
            satisfiability::seed_of_index(77), {variables, density});
        std::ofstream out(dir_ / name);
        host::write_dimacs(out, c);
    }
};

TEST_F(BatchCli, ParallelBatchGivesOneVerifiedRecordPerInstance) {
    const ProcessRun run = batch({"--variables", "30", "--density", "3000", "--seeds", "3..38",
                                  "--jobs", "4", "--fuel", "100000000", "--out", "r.jsonl"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto records = by_index(read_records(dir_ / "r.jsonl"));
    ASSERT_EQ(records.size(), 36u);
    for (const auto& [index, r] : records) {
        SCOPED_TRACE(index);
        EXPECT_GE(index, 3);
        EXPECT_LE(index, 38);
        EXPECT_EQ(r.at("seed").as_string(),
                  satisfiability::seed_hex(satisfiability::seed_of_index(index)));
        EXPECT_EQ(r.at("clauses").as_int64(), 90);
        EXPECT_TRUE(r.at("verified").as_bool());
        const std::string outcome(r.at("outcome").as_string());
        EXPECT_TRUE(outcome == "solved" || outcome == "not-solved") << outcome;
        // Solved means a verified satisfying report after the baseline one.
        EXPECT_EQ(r.at("reports").as_int64(), outcome == "solved" ? 2 : 1);
        EXPECT_GT(r.at("fuel_used").as_int64(), 0);
        EXPECT_GT(r.at("memory_peak").as_int64(), 0);
        EXPECT_EQ(r.at("memory_current").as_int64(), 0);
    }
    EXPECT_NE(run.out.find("instances                36"), std::string::npos) << run.out;

    // A rerun finds everything recorded and adds nothing.
    const ProcessRun again = batch({"--variables", "30", "--density", "3000", "--seeds", "3..38",
                                    "--fuel", "100000000", "--out", "r.jsonl"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("0 run now, 36 already recorded"), std::string::npos) << again.out;
    EXPECT_EQ(line_count(dir_ / "r.jsonl"), 36u);

    // Results under another fuel budget are not taken for this run's: every instance runs
    // under the new budget, beside the records of the old one, which stay.
    const ProcessRun other = batch({"--variables", "30", "--density", "3000", "--seeds", "3..40",
                                    "--fuel", "5000", "--out", "r.jsonl"});
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_NE(other.out.find("38 run now, 0 already recorded"), std::string::npos) << other.out;
    EXPECT_EQ(line_count(dir_ / "r.jsonl"), 36u + 38u);
}

// Fuel exhaustion, a malformed file and a hang each become that instance's outcome, and
// the other instances' results are exactly those of a batch without them.
TEST_F(BatchCli, EveryOutcomeIsRecordedAndOtherResultsAreKept) {
    const std::vector<std::string> small = {"--variables", "5",       "--density",
                                            "1000",        "--seeds", "0..9"};
    std::vector<std::string> args = small;
    // The reference run has the largest budget there is, so no small instance is cut short and the
    // fuel recorded is what each one really needs.
    args.insert(args.end(), {"--fuel", "max", "--out", "alone.jsonl"});
    ASSERT_EQ(batch(args).status, 0);
    const auto alone = by_index(read_records(dir_ / "alone.jsonl"));
    ASSERT_EQ(alone.size(), 10u);
    // The largest need among the small instances sets the budget of the mixed run. Twice that
    // amount leaves each of them room to finish as before, while the big instance runs out.
    std::int64_t most = 0;
    for (const auto& [index, r] : alone) {
        most = std::max(most, r.at("fuel_used").as_int64());
    }

    write_instance("big.cnf", 400, 4260); // needs far more fuel than the small ones
    std::ofstream(dir_ / "bad.cnf") << "p cnf 3 1\n1 -7 2 0\n";
    ASSERT_EQ(mkfifo((dir_ / "stuck.cnf").c_str(), 0600), 0); // no writer: reading never ends
    args = small;
    // Ten seeds and three files make the 13 records expected below. With four jobs the stuck file
    // holds one place until its two seconds are over, and the others carry on beside it.
    args.insert(args.end(), {"big.cnf", "bad.cnf", "stuck.cnf", "--fuel", std::to_string(2 * most),
                             "--timeout", "2", "--jobs", "4", "--out", "mixed.jsonl"});
    const ProcessRun run = batch(args);
    // Instances that fail, hang or run dry are results, not errors of the batch, so vek still
    // exits with 0.
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<object> records = read_records(dir_ / "mixed.jsonl");
    ASSERT_EQ(records.size(), 13u);
    std::map<std::string, object> files;
    for (const object& r : records) {
        // Records of files are told apart by this field. Three distinct names here and ten
        // distinct indices below account for all 13 records, so nothing can be recorded twice
        // unnoticed.
        if (r.contains("file")) {
            files[std::string(r.at("file").as_string())] = r;
        }
    }
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files["big.cnf"].at("outcome").as_string(), "fuel-exhausted");
    // An exhausted run is recorded as having used exactly its budget, not the amount by which its
    // last charge went past it.
    EXPECT_EQ(files["big.cnf"].at("fuel_used").as_int64(), 2 * most);
    EXPECT_TRUE(files["big.cnf"].contains("signature"));
    EXPECT_TRUE(files["big.cnf"].at("verified").as_bool()); // the baseline report
    EXPECT_EQ(files["bad.cnf"].at("outcome").as_string(), "failed");
    // The header of bad.cnf declares three variables, so -7 is out of range, and the record must
    // quote the literal that was at fault.
    EXPECT_NE(files["bad.cnf"].at("error").as_string().find("literal -7"), std::string::npos);
    EXPECT_EQ(files["stuck.cnf"].at("outcome").as_string(), "timed-out");
    EXPECT_GE(files["stuck.cnf"].at("wall_seconds").as_double(), 2.0);

    const auto mixed = by_index(records);
    ASSERT_EQ(mixed.size(), 10u);
    for (const auto& [index, r] : alone) {
        SCOPED_TRACE(index);
        // These fields depend only on the instance and the plug-in, so they must match exactly
        // whatever ran alongside. The wall time is left out because it differs from run to run.
        for (const char* key : {"outcome", "fuel_used", "signature", "memory_peak", "verified"}) {
            EXPECT_EQ(mixed.at(index).at(key), r.at(key)) << key;
        }
    }
}

// The parent builds each instance before the fork and holds those of every running
// solve, so each child inherits them all: its memory limit must count its own instance
// and what it allocates, not the others'. An instance alone beyond the limit is still a
// record of the crash that says so.
TEST_F(BatchCli, MemoryLimitCountsEachSolvesOwnInstance) {
    if (under_address_sanitizer) {
        GTEST_SKIP() << "its shadow memory and quarantine count against the limit";
    }
    write_instance("large.cnf", 100000, 4200); // about 16 MiB as a Challenge
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::size_t records;
        const char* outcome;
        const char* error; // in every record's error; empty: no error
    };
    // Four instances of 16 MiB come to 64 MiB, twice the 32M limit, so the first case would crash
    // if a child were charged for its siblings' instances. In the second, 12M is less than the
    // single instance needs, so the limit must still bite.
    const std::vector<Case> cases = {
        // Four instances of 16 MiB held at once; each fits the limit with its solve.
        {"generated, four at once",
         {"--variables", "100000", "--seeds", "0..3", "--jobs", "4", "--fuel", "10000000",
          "--memory-limit", "32M"},
         4,
         "fuel-exhausted",
         ""},
        {"a file beyond the limit",
         {"large.cnf", "--fuel", "10000000", "--memory-limit", "12M"},
         1,
         "crashed",
         "memory limit of 12 MiB reached"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases write to the same name; records left by the previous one would be counted with
        // this one's.
        fs::remove(dir_ / "r.jsonl");
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--out", "r.jsonl"});
        const ProcessRun run = batch(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<object> records = read_records(dir_ / "r.jsonl");
        ASSERT_EQ(records.size(), c.records);
        for (const object& r : records) {
            EXPECT_EQ(r.at("outcome").as_string(), c.outcome) << boost::json::serialize(r);
            // Looks at the first character because comparing the pointer itself with a literal
            // would compare addresses, not text.
            if (*c.error == '\0') {
                EXPECT_FALSE(r.contains("error")) << boost::json::serialize(r);
            } else {
                ASSERT_TRUE(r.contains("error"));
                EXPECT_NE(r.at("error").as_string().find(c.error), std::string::npos)
                    << r.at("error").as_string();
                // Reaching the limit ends the child by abort, and the record keeps that signal
                // beside the message that explains it.
                EXPECT_EQ(r.at("signal").as_int64(), SIGABRT);
            }
        }
    }
}

// A batch is killed with part of its 2000 records written, and the same command is then given
// again. The arguments are spelled out, not passed through the helper, because the first run must
// be started without waiting for it to end.
TEST_F(BatchCli, KilledBatchIsCompletedByARerunWithoutDuplicatesOrLoss) {
    const std::vector<std::string> args = {"batch",       "--plugin", VEK_PLUGIN_PATH, "-q",
                                           "--variables", "5",        "--density",     "1000",
                                           "--seeds",     "0..1999",  "--jobs",        "2",
                                           "--fuel",      "1000000",  "--out",         "r.jsonl"};
    StartedProcess started = start_vek(dir_, args);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits for 50 records so that the kill lands in the middle of the work. The deadline of 20
    // seconds turns a batch that never writes into a failed check below instead of an endless
    // wait.
    while (line_count(dir_ / "r.jsonl") < 50 && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // SIGKILL cannot be caught, so vek gets no chance to flush or tidy up: only what it had
    // already written survives.
    kill(started.pid, SIGKILL);
    const ProcessRun killed = wait_process(started);
    EXPECT_EQ(killed.status, -1);
    // Counted after the process has been waited for, when vek itself can add no more lines. At
    // 2000 there would be nothing left for the rerun to do and the test would show nothing, hence
    // the upper bound as well as the lower one.
    const std::size_t before = line_count(dir_ / "r.jsonl");
    ASSERT_GE(before, 50u);
    ASSERT_LT(before, 2000u) << "the batch ended before it could be killed";

    const ProcessRun rerun = run_vek(dir_, args);
    ASSERT_EQ(rerun.status, 0) << rerun.err;
    // Parsing every line here also covers a record torn by the kill: the rerun has to leave the
    // file without one.
    const auto records = by_index(read_records(dir_ / "r.jsonl"));
    // The two counts work together: 2000 distinct indices mean that none is lost, and 2000 lines
    // mean that none was written again.
    EXPECT_EQ(records.size(), 2000u);
    EXPECT_EQ(line_count(dir_ / "r.jsonl"), 2000u);
    for (const auto& [index, r] : records) {
        EXPECT_TRUE(r.at("verified").as_bool()) << index;
    }
}

TEST_F(BatchCli, ShardsTogetherEqualTheUnshardedBatch) {
    const std::vector<std::string> common = {"--variables", "8",     "--density", "2000",
                                             "--seeds",     "0..20", "--fuel",    "1000000"};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> a = common;
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    };
    ASSERT_EQ(batch(with({"--out", "all.jsonl"})).status, 0);
    ASSERT_EQ(batch(with({"--shard", "1/3", "--out", "s1.jsonl"})).status, 0);
    ASSERT_EQ(batch(with({"--shard", "2/3", "--out", "s2.jsonl"})).status, 0);
    // Shard 3 from a Slurm job array whose task ids start at 4.
    std::vector<std::string> slurm = {"batch", "--plugin", VEK_PLUGIN_PATH, "-q"};
    for (const std::string& a : with({"--out", "s3.jsonl"})) {
        slurm.push_back(a);
    }
    ASSERT_EQ(run_vek(dir_, slurm,
                      {{"SLURM_ARRAY_TASK_ID", "6"},
                       {"SLURM_ARRAY_TASK_COUNT", "3"},
                       {"SLURM_ARRAY_TASK_MIN", "4"}})
                  .status,
              0);

    const auto whole = by_index(read_records(dir_ / "all.jsonl"));
    std::map<std::int64_t, object> united;
    for (const char* shard : {"s1.jsonl", "s2.jsonl", "s3.jsonl"}) {
        const auto part = by_index(read_records(dir_ / shard));
        EXPECT_EQ(part.size(), 7u) << shard;
        for (const auto& [index, r] : part) {
            EXPECT_TRUE(united.emplace(index, r).second) << index << " in two shards";
        }
    }
    ASSERT_EQ(united.size(), whole.size());
    for (const auto& [index, r] : whole) {
        for (const char* key : {"seed", "outcome", "fuel_used", "signature"}) {
            EXPECT_EQ(united.at(index).at(key), r.at(key)) << index << " " << key;
        }
    }

    // Merged shard outputs, with one shard given twice, summarize like the whole batch.
    const ProcessRun merged = run_vek(
        dir_, {"summarize", "--format", "json", "s1.jsonl", "s2.jsonl", "s3.jsonl", "s1.jsonl"});
    const ProcessRun single = run_vek(dir_, {"summarize", "--format", "json", "all.jsonl"});
    ASSERT_EQ(merged.status, 0) << merged.err;
    // One family (one size, density, plug-in and budget): one summary object.
    ASSERT_EQ(boost::json::parse(merged.out).as_array().size(), 1u) << merged.out;
    const object m = boost::json::parse(merged.out).as_array()[0].as_object();
    const object s = boost::json::parse(single.out).as_array()[0].as_object();
    EXPECT_EQ(m.at("variables").as_int64(), 8);
    EXPECT_EQ(m.at("density").as_int64(), 2000);
    EXPECT_EQ(m.at("fuel_budget").as_int64(), 1000000);
    EXPECT_EQ(m.at("instances").as_int64(), 21);
    // s1.jsonl given twice: each of its records is a duplicate, said in the output itself.
    EXPECT_EQ(m.at("duplicates").as_int64(),
              static_cast<std::int64_t>(line_count(dir_ / "s1.jsonl")));
    EXPECT_EQ(s.at("duplicates").as_int64(), 0);
    EXPECT_NE(merged.err.find("duplicate record(s)"), std::string::npos) << merged.err;
    for (const char* key : {"instances", "solved", "solved_fraction", "fuel_used_median",
                            "fuel_used_p90", "memory_peak_bytes"}) {
        EXPECT_EQ(m.at(key), s.at(key)) << key;
    }
    const ProcessRun csv = run_vek(dir_, {"summarize", "--format", "csv", "all.jsonl"});
    EXPECT_EQ(csv.out.rfind("variables,density,plugin,plugin_sha256,fuel_budget,hyperparameters,"
                            "timeout_seconds,memory_limit,instances,duplicates,solved,",
                            0),
              0u)
        << csv.out;
    EXPECT_NE(csv.out.find("\n8,2000," + std::string(VEK_PLUGIN_PATH) + "," +
                           std::string(s.at("plugin_sha256").as_string()) +
                           ",1000000,,,default,21,0," + std::to_string(s.at("solved").as_int64()) +
                           ","),
              std::string::npos)
        << csv.out;
}

// Takes a sweep's CSV; returns its rows as column name -> field.
std::vector<std::map<std::string, std::string>> sweep_rows(const std::string& csv) {
    // The first line gives the column names and each later one becomes a map. Fields are split at
    // every comma with no regard for quotes, so this serves only tables whose fields contain none.
    std::istringstream lines(csv);
    std::vector<std::string> header;
    std::vector<std::map<std::string, std::string>> rows;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        // The added comma keeps an empty last field: getline yields nothing after a final
        // separator, so "a,b," would give two fields, while "a,b,," gives the three that are
        // there.
        std::istringstream in(line + ",");
        for (std::string f; std::getline(in, f, ',');) {
            fields.push_back(f);
        }
        if (header.empty()) {
            header = fields;
            continue;
        }
        EXPECT_EQ(fields.size(), header.size()) << line;
        auto& row = rows.emplace_back();
        // Stops at the shorter of the two, so a row of the wrong length is reported above but
        // never read past its end. A column that is absent shows up later, when at() throws.
        for (std::size_t i = 0; i < std::min(fields.size(), header.size()); ++i) {
            row[header[i]] = fields[i];
        }
    }
    return rows;
}

TEST_F(BatchCli, SweepDrawsAValidPictureBesideItsData) {
    struct Case {
        const char* name;
        std::string magic; // the file's first bytes
        const char* axis;  // --x-axis, or nullptr for the default
        const char* label; // the x axis label that the picture shows
    };
    for (const Case& c : {Case{"sweep.svg", "<?xml", nullptr, "clauses per variable"},
                          Case{"density.svg", "<?xml", "density", "clauses per 1000 variables"},
                          Case{"sweep.png", "\x89PNG\r\n\x1a\n", "ratio", nullptr}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {
            "sweep",       "--plugin", VEK_PLUGIN_PATH, "-q",
            "--variables", "20",       "--densities",   "2000:6000:2000",
            "--instances", "4",        "--fuel",        "1000000",
            "--out",       c.name,     "--results",     "sweep.jsonl"};
        if (c.axis != nullptr) {
            args.insert(args.end(), {"--x-axis", c.axis});
        }
        const ProcessRun run = run_vek(dir_, args);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string picture = slurp(dir_ / c.name);
        EXPECT_EQ(picture.substr(0, c.magic.size()), c.magic);
        if (c.magic == "<?xml") {
            EXPECT_NE(picture.find("</svg>"), std::string::npos);
            EXPECT_NE(picture.find("20 variables: 4 instances per density, fuel budget 1e6"),
                      std::string::npos);
            EXPECT_NE(picture.find(c.label), std::string::npos);
            EXPECT_NE(picture.find("95% Wilson interval"), std::string::npos);
        }
        const std::string csv = slurp(dir_ / fs::path(c.name).replace_extension(".csv"));
        EXPECT_EQ(csv.rfind("density,instances,solved,solved_fraction,fuel_median", 0), 0u);
        const auto rows = sweep_rows(csv);
        ASSERT_EQ(rows.size(), 3u) << csv;
        const char* ratios[] = {"2", "4", "6"};
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto& row = rows[i];
            EXPECT_EQ(row.at("density"), std::to_string(2000 * (i + 1)));
            EXPECT_EQ(row.at("ratio"), ratios[i]);
            EXPECT_EQ(row.at("instances"), "4");
            const double low = std::stod(row.at("solved_low"));
            const double high = std::stod(row.at("solved_high"));
            const double fraction = std::stod(row.at("solved_fraction"));
            EXPECT_LE(low, fraction);
            EXPECT_GE(high, fraction);
            EXPECT_LT(high - low, 1.0); // four runs already narrow the interval
        }
    }
    EXPECT_EQ(line_count(dir_ / "sweep.jsonl"), 12u); // later sweeps reused the results
}

// --plugin twice: both plug-ins run the same instances, each into its own results file;
// the CSV holds one block of rows per plug-in (the plugin column) and the picture one
// solved-fraction and one median-fuel series per plug-in, each with its key entry.
TEST_F(BatchCli, SweepWithTwoPluginsDrawsOneSeriesEach) {
    const ProcessRun run = run_vek(dir_, {"sweep", "--plugin", VEK_PLUGIN_PATH, "--plugin",
                                          VEK_RANDOM_WALK_PLUGIN_PATH, "-q", "--variables", "20",
                                          "--densities", "3000:5000:2000", "--instances", "3",
                                          "--fuel", "1000000", "--out", "two.svg"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string names[] = {"kelvane", "random_walk"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(line_count(dir_ / ("two-" + name + ".jsonl")), 6u);
        EXPECT_NE(run.out.find("two-" + name + ".jsonl"), std::string::npos) << run.out;
    }
    EXPECT_FALSE(fs::exists(dir_ / "two.jsonl"));
    const auto rows = sweep_rows(slurp(dir_ / "two.csv"));
    ASSERT_EQ(rows.size(), 4u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].at("plugin"), names[i / 2]);
        EXPECT_EQ(rows[i].at("density"), i % 2 == 0 ? "3000" : "5000");
        EXPECT_EQ(rows[i].at("instances"), "3");
    }
    const std::string picture = slurp(dir_ / "two.svg");
    EXPECT_NE(picture.find("</svg>"), std::string::npos);
    EXPECT_NE(picture.find("kelvane and random_walk on 20 variables"), std::string::npos);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_NE(picture.find(name + ": solved fraction, 95% Wilson interval"), std::string::npos);
        EXPECT_NE(picture.find(name + ": median fuel used"), std::string::npos);
    }
    // A rerun finds every result in the two files.
    const ProcessRun again = run_vek(dir_, {"sweep", "--plugin", VEK_PLUGIN_PATH, "--plugin",
                                            VEK_RANDOM_WALK_PLUGIN_PATH, "-q", "--variables", "20",
                                            "--densities", "3000:5000:2000", "--instances", "3",
                                            "--fuel", "1000000", "--out", "two.svg"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("(0 run now, 12 already recorded)"), std::string::npos) << again.out;
}

TEST_F(BatchCli, SweepMarksRunsCensoredByTheBudgetAndNamesUnlimitedFuel) {
    struct Case {
        const char* fuel;
        const char* densities;
        const char* title; // in the picture
        bool censored;     // every run exhausts this budget
    };
    for (const Case& c : {Case{"300", "3000:4000:1000", "fuel budget 300", true},
                          Case{"max", "1000:2000:1000", "unlimited fuel (2^63 - 1)", false}}) {
        SCOPED_TRACE(c.fuel);
        const std::string out = std::string("fuel-") + c.fuel + ".svg";
        const ProcessRun run = run_vek(dir_, {"sweep", "--plugin", VEK_PLUGIN_PATH, "-q",
                                              "--variables", "40", "--densities", c.densities,
                                              "--instances", "3", "--fuel", c.fuel, "--out", out});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string picture = slurp(dir_ / out);
        EXPECT_NE(picture.find(c.title), std::string::npos);
        EXPECT_EQ(picture.find("median censored") != std::string::npos, c.censored);
        EXPECT_EQ(picture.find("fuel exhausted") != std::string::npos, c.censored);
        for (const auto& row : sweep_rows(slurp(dir_ / fs::path(out).replace_extension(".csv")))) {
            EXPECT_EQ(row.at("median_censored"), c.censored ? "1" : "0");
            EXPECT_EQ(row.at("fuel_exhausted"), c.censored ? "3" : "0");
            EXPECT_EQ(row.at("fuel_budget"), c.censored ? "300" : "9223372036854775807");
        }
    }
}

// The plug-in aborts after delivering one report. That report must outlive the child that made it
// and still be verified, and a crash in one child must not stop the remaining instances.
TEST_F(BatchCli, PlugInCrashIsRecordedWithItsSignalAndTheReportBeforeIt) {
    const ProcessRun run =
        run_vek(dir_, {"batch", "--plugin", VEK_CRASHING_PLUGIN_PATH, "-q", "--variables", "5",
                       "--density", "1000", "--seeds", "0..2", "--out", "crash.jsonl"});
    EXPECT_EQ(run.status, 0) << run.err; // every instance has its record
    const std::map<std::int64_t, object> records = by_index(read_records(dir_ / "crash.jsonl"));
    ASSERT_EQ(records.size(), 3u);
    for (const auto& [index, r] : records) {
        SCOPED_TRACE(index);
        EXPECT_EQ(r.at("outcome").as_string(), "crashed");
        EXPECT_EQ(r.at("signal").as_int64(), SIGABRT);
        EXPECT_EQ(r.at("reports").as_int64(), 1);
        EXPECT_TRUE(r.at("verified").as_bool());
    }
}

// What the noisy plug-in writes to standard error for instance `index`, 5 variables.
std::string noisy_text(int index) {
    // The text must match the plug-in's output byte for byte, since whole logs are compared with
    // it. Its first line, without the line break, is also the error expected in the instance's
    // record.
    const std::string name = "instance " + std::to_string(index);
    std::string text = "noisy: " + name + " of 5 variables\n";
    for (int k = 0; k < 5; ++k) {
        text += "detail " + std::to_string(k) + " of " + name + "\n";
    }
    return text;
}

// The parent never loads the plug-in: what its load-time code prints never reaches vek's
// own output (the children's output is captured), and a library that crashes while
// loading is refused with a message, whether the budget is given or the plug-in's own.
TEST_F(BatchCli, PluginLoadTimeCodeNeverRunsInTheParent) {
    // Both ways of setting the budget are tried because taking the plug-in's own means asking the
    // library for it, and that too has to happen outside the parent.
    for (const char* fuel : {"default", "1000"}) {
        SCOPED_TRACE(fuel);
        const std::vector<std::string> args = {"batch",       "--plugin", VEK_LOUD_LOAD_PLUGIN_PATH,
                                               "--variables", "5",        "--density",
                                               "1000",        "--seeds",  "0..1",
                                               "--fuel",      fuel,       "--out",
                                               "r.jsonl"};
        const ProcessRun run = run_vek(dir_, args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.find("loud-load-marker"), std::string::npos) << run.out;
        EXPECT_EQ(run.err.find("loud-load-marker"), std::string::npos) << run.err;
        EXPECT_EQ(read_records(dir_ / "r.jsonl").size(), 2u);

        // The results file already holds both instances at this point, and a library that crashes
        // on loading is refused all the same.
        const ProcessRun crash = run_vek(dir_, args, {{"VEK_LOUD_LOAD_CRASH", "1"}});
        EXPECT_EQ(crash.status, 2) << crash.err;
        EXPECT_NE(crash.err.find("ended its process abnormally"), std::string::npos) << crash.err;
        EXPECT_EQ(crash.out.find("loud-load-marker"), std::string::npos) << crash.out;
        // The next case has another budget, and results under a different budget would be refused.
        fs::remove(dir_ / "r.jsonl");
    }
}

// Children writing to standard error under parallelism: each record's error holds its
// own first line, --logs holds all of it (bounded, with the rest counted), vek's own
// standard error holds vek's lines only, and --quiet leaves it empty.
TEST_F(BatchCli, ChildrenStandardErrorGoesToRecordsAndLogsNeverToTheTerminal) {
    // The name has a space, a semicolon and shell characters, to show that it reaches vek
    // unchanged and is made harmless only in the log's file name.
    write_instance("odd name; $(x).cnf", 5, 1000); // instance index 77 in its seed
    const std::vector<std::string> common = {
        "batch",   "--plugin", VEK_NOISY_PLUGIN_PATH, "--variables", "5", "--density", "1000",
        "--seeds", "0..7",     "odd name; $(x).cnf",  "--jobs",      "4", "--timeout", "60"};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> a = common;
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    };
    // Run without -q because vek's own messages are checked below. Neither level of logs/all
    // exists yet, so vek has to create both.
    const ProcessRun run = run_vek(dir_, with({"--logs", "logs/all", "--out", "r.jsonl"}));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<object> records = read_records(dir_ / "r.jsonl");
    ASSERT_EQ(records.size(), 9u);
    for (const object& r : records) {
        // The file's record has no index, so the number is that of the seed it was generated from.
        const int index = r.contains("index") ? static_cast<int>(r.at("index").as_int64()) : 77;
        SCOPED_TRACE(index);
        EXPECT_EQ(r.at("reports").as_int64(), 1);
        EXPECT_EQ(r.at("error").as_string(),
                  "noisy: instance " + std::to_string(index) + " of 5 variables");
    }
    for (int index = 0; index < 8; ++index) {
        SCOPED_TRACE(index);
        const std::string log =
            slurp(dir_ / "logs/all" / (std::to_string(index) + "-v5-d1000.log"));
        // Instance 2 is the one that writes 200000 bytes more than the rest and so goes past the
        // limit on a log.
        if (index != 2) {
            EXPECT_EQ(log, noisy_text(index));
            continue;
        }
        // 64 KiB kept, the rest of the 200000 bytes counted; the child was never stuck.
        const std::size_t total = noisy_text(2).size() + 200000;
        // Also a guard: substr() throws when its start lies beyond the end of the text.
        ASSERT_GT(log.size(), 65536u);
        EXPECT_EQ(log.substr(0, noisy_text(2).size()), noisy_text(2));
        // The ordinary text of instance 2 is 148 bytes, so 200148 were written and 134612 must be
        // reported as dropped. Comparing everything from byte 65536 on shows that the note comes
        // right after the kept part and ends the log.
        EXPECT_EQ(log.substr(65536), "\n[vek: " + std::to_string(total - 65536) +
                                         " more bytes of standard error were not kept]\n");
    }
    // A log made for a file has a further part after the file's name, so it is looked up by its
    // prefix instead of by a full name.
    std::vector<fs::path> file_logs;
    for (const auto& entry : fs::directory_iterator(dir_ / "logs/all")) {
        if (entry.path().filename().string().rfind("file-", 0) == 0) {
            file_logs.push_back(entry.path());
        }
    }
    ASSERT_EQ(file_logs.size(), 1u);
    const std::string log_name = file_logs[0].filename().string();
    // Each character that does not suit a file name becomes one underscore: the semicolon, space,
    // dollar sign and bracket before x give four in a row, the bracket after it one.
    EXPECT_EQ(log_name.rfind("file-odd_name____x_.cnf-", 0), 0u) << log_name;
    EXPECT_EQ(slurp(file_logs[0]), noisy_text(77));

    // Nothing of the children on vek's standard error, whole lines of vek's own only.
    EXPECT_EQ(run.err.find("noisy"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("detail"), std::string::npos) << run.err;
    // Checking how each line begins catches child output of any wording, and also lines of vek's
    // that were broken up by it.
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.rfind("vek", 0), 0u) << line;
    }
    EXPECT_NE(run.err.find("9 solve(s) wrote to standard error, kept in logs/all"),
              std::string::npos)
        << run.err;

    // Without --logs the note says how to keep it all; --quiet prints nothing at all.
    const ProcessRun unlogged = run_vek(dir_, with({"--out", "unlogged.jsonl"}));
    ASSERT_EQ(unlogged.status, 0) << unlogged.err;
    EXPECT_NE(unlogged.err.find("give --logs DIR"), std::string::npos) << unlogged.err;
    const ProcessRun quiet =
        run_vek(dir_, with({"-q", "--logs", "logs/quiet", "--out", "q.jsonl"}));
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    EXPECT_NE(quiet.out.find("9 instances, 9 run now"), std::string::npos) << quiet.out;
    // Quiet concerns the terminal only: the logs are still written in full.
    EXPECT_EQ(slurp(dir_ / "logs/quiet/5-v5-d1000.log"), noisy_text(5));

    // A log directory that cannot be made is refused before anything runs.
    std::ofstream(dir_ / "plain-file") << "x";
    // A directory cannot be made beneath a regular file whatever the user's rights, so the refusal
    // does not depend on who runs the test.
    const ProcessRun refused =
        run_vek(dir_, with({"--logs", "plain-file/logs", "--out", "no.jsonl"}));
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("--logs"), std::string::npos) << refused.err;
    // An output file that was created but left empty is accepted. The order of the two conditions
    // matters, because asking for the size of a missing file throws.
    EXPECT_FALSE(fs::exists(dir_ / "no.jsonl") && fs::file_size(dir_ / "no.jsonl") > 0);
}

// With no --jobs a batch runs one solve per CPU that its affinity mask allows, which
// --help shows.
TEST_F(BatchCli, DefaultJobsAreTheCpusThisProcessMayRunOn) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    int first = 0;
    while (!CPU_ISSET(first, &all)) {
        ++first;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const ProcessRun pinned = run_vek(dir_, {"batch", "--help"});
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    const ProcessRun free = run_vek(dir_, {"batch", "--help"});
    EXPECT_NE(pinned.out.find("may run on, here 1)"), std::string::npos) << pinned.out;
    EXPECT_NE(free.out.find("may run on, here " + std::to_string(CPU_COUNT(&all)) + ")"),
              std::string::npos)
        << free.out;
}

#ifdef VEK_PLAIN_PLUGIN_PATH
TEST_F(BatchCli, SweepWithAPlugInThatChargesNoFuelStillDraws) {
    // The plain build charges nothing: every median fuel is 0, which a log-scale fuel
    // axis cannot show; the picture then shows the solved fraction alone.
    const ProcessRun run =
        run_vek(dir_, {"sweep", "--plugin", VEK_PLAIN_PLUGIN_PATH, "-q", "--variables", "20",
                       "--densities", "2000:4000:2000", "--instances", "2", "--out", "plain.svg"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string picture = slurp(dir_ / "plain.svg");
    EXPECT_NE(picture.find("</svg>"), std::string::npos);
    EXPECT_NE(picture.find("no fuel charged"), std::string::npos);
}
#endif

// Index i of a batch is the instance that `vek solve --seed i` builds with the same
// variables: the density defaults alike, so both runs end with the same fuel and signature.
TEST_F(BatchCli, BatchIndexIsTheSolveSeedByDefault) {
    // Neither command names a density, so this fails if the two defaults ever drift apart.
    const ProcessRun run =
        batch({"--variables", "20", "--seeds", "1..3", "--fuel", "100000000", "--out", "r.jsonl"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto records = by_index(read_records(dir_ / "r.jsonl"));
    ASSERT_EQ(records.size(), 3u);
    // The fuel line has two forms, a plain amount or the whole of a budget; the optional part lets
    // one group read the number from either. The line breaks tie the names to the start of a line.
    const std::regex density(R"(density ([0-9]+)\))"),
        fuel(R"(\nfuel +(?:all of a budget of )?([0-9]+))"), signature(R"(\nsignature +([0-9]+))");
    for (const auto& [index, r] : records) {
        SCOPED_TRACE(index);
        const ProcessRun solve =
            run_vek(dir_, {"solve", "--plugin", VEK_PLUGIN_PATH, "--seed", std::to_string(index),
                           "--variables", "20", "--fuel", "100000000"});
        // The matches point into solve.out, so that string has to stay alive and unchanged while
        // they are read.
        std::smatch m;
        ASSERT_TRUE(std::regex_search(solve.out, m, density)) << solve.out;
        EXPECT_EQ(std::stoll(m[1]), r.at("density").as_int64());
        ASSERT_TRUE(std::regex_search(solve.out, m, fuel)) << solve.out;
        EXPECT_EQ(std::stoll(m[1]), r.at("fuel_used").as_int64());
        ASSERT_TRUE(std::regex_search(solve.out, m, signature)) << solve.out;
        // Signatures use all 64 bits. The JSON library stores a parsed number above 2^63 - 1 as
        // unsigned and a smaller one as signed, and this conversion takes both, where as_int64()
        // would throw for the larger ones.
        EXPECT_EQ(std::stoull(m[1]), r.at("signature").to_number<std::uint64_t>());
        EXPECT_EQ(solve.status == 0, r.at("outcome").as_string() == "solved") << solve.out;
    }
}

// Every record names the vek version and the plug-in file (path and SHA-256) that made
// it; records written before those fields existed still count on a rerun and in summaries.
TEST_F(BatchCli, RecordsNameTheirToolAndPlugInAndOlderRecordsStillCount) {
    const std::vector<std::string> args = {"--variables", "8",    "--density", "2000",
                                           "--seeds",     "0..5", "--out",     "r.jsonl"};
    ASSERT_EQ(batch(args).status, 0);
    const std::string hash = sha256sum(VEK_PLUGIN_PATH);
    // A SHA-256 in hexadecimal has 64 digits; checking that first keeps a failed hash command from
    // being taken for a wrong record.
    ASSERT_EQ(hash.size(), 64u);
    const std::vector<object> records = read_records(dir_ / "r.jsonl");
    ASSERT_EQ(records.size(), 6u);
    for (const object& r : records) {
        EXPECT_EQ(r.at("vek_version").as_string(), VEK_EXPECTED_VERSION);
        EXPECT_EQ(r.at("plugin").as_string(), VEK_PLUGIN_PATH);
        EXPECT_EQ(r.at("plugin_sha256").as_string(), hash);
    }
    // Keep half of the records, without the new fields, as an older vek wrote them.
    {
        // Truncating is possible because all records are already in memory. The enclosing block
        // closes the stream, so the file is complete before the rerun reads it.
        std::ofstream old(dir_ / "r.jsonl", std::ios::trunc);
        // Taken by value because the fields are erased from the copy.
        for (object r : records) {
            // Indices 0, 2 and 4 stay and 1, 3 and 5 go, which gives the three run and three
            // recorded that the rerun must report.
            if (r.at("index").as_int64() % 2 == 0) {
                for (const char* key : {"vek_version", "plugin", "plugin_sha256"}) {
                    r.erase(key);
                }
                old << boost::json::serialize(r) << '\n';
            }
        }
    }
    const ProcessRun again = batch(args);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("6 instances, 3 run now, 3 already recorded"), std::string::npos)
        << again.out;
    // The file now mixes three records without the newer fields and three with them, and the
    // summary has to count all six together.
    const ProcessRun summary = run_vek(dir_, {"summarize", "r.jsonl"});
    EXPECT_EQ(summary.status, 0) << summary.err;
    EXPECT_NE(summary.out.find("instances                 6"), std::string::npos) << summary.out;
}

// Without --out the batch runs and summarizes as usual, writes no file and says how to keep
// the results.
TEST_F(BatchCli, WithoutOutTheResultsAreSummarizedAndNotKept) {
    const ProcessRun run = batch({"--variables", "8", "--density", "2000", "--seeds", "0..3"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("4 instances, 4 run now, 0 already recorded\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("solved fraction"), std::string::npos);
    EXPECT_NE(run.out.find("results not kept in a file: give --out FILE"), std::string::npos);
    // The scratch directory starts out empty, so whatever is listed here was left by vek. Sorting
    // gives a failure message that does not depend on directory order, and front() is read only
    // when the check fails, when there is an entry to name.
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    EXPECT_TRUE(files.empty()) << files.front();
}

// Each row is a command that must end with status 2 and a message holding the given text, so that
// the user learns which argument was wrong. The files are looked at once after the loop, which
// covers all the rows together.
TEST_F(BatchCli, BadInputIsRefusedWithAReasonAndTouchesNothing) {
    // This file stands for a user's own text named by mistake, both as output and as input. The
    // empty file below differs from a missing one: it can be read but holds no records, and gets
    // another message.
    std::ofstream(dir_ / "notes.txt") << "my notes\n";
    std::ofstream(dir_ / "empty.jsonl") << "";
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{"batch", "--variables", "5", "--seeds", "9..3", "--out", "r.jsonl"}, "A <= B"},
        {{"batch", "--variables", "5", "--seeds", "0..3", "--shard", "0/3", "--out", "r.jsonl"},
         "1 <= I <= N"},
        {{"batch", "--variables", "5", "--seeds", "0..3", "--fuel", "lots", "--out", "r.jsonl"},
         "--fuel"},
        {{"batch", "--variables", "0", "--seeds", "0..3", "--out", "r.jsonl"}, "--variables"},
        {{"batch", "--variables", "5", "--seeds", "0..3", "--plugin", "nowhere.so", "--out",
          "r.jsonl"},
         "plug-in 'nowhere.so' not found"},
        {{"batch", "--variables", "5", "--seeds", "0..3", "--plugin", "./missing.so", "--out",
          "r.jsonl"},
         "--plugin"},
        {{"batch", "--variables", "5", "--seeds", "0..3", "--out", "notes.txt"},
         "not a vek results file"},
        {{"sweep", "--variables", "5", "--densities", "3000:4000:100", "--out", "p.pdf"},
         ".svg or .png"},
        {{"sweep", "--variables", "5", "--densities", "4000:3000:100", "--out", "p.svg"},
         "FIRST:LAST:STEP"},
        {{"summarize", "missing.jsonl"}, "cannot read"},
        {{"summarize", "--format", "xml", "notes.txt"}, "table, csv or json"},
        {{"summarize", "empty.jsonl"}, "empty.jsonl holds no result records"},
        {{"summarize", "notes.txt"}, "notes.txt holds no result records"},
        {{"summarize", "."}, ". is a directory"},
        {{"sweep", "--variables", "5", "--densities", "3000", "--x-axis", "log", "--out", "p.svg"},
         "--x-axis 'log' must be ratio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.says);
        const ProcessRun run = run_vek(dir_, c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    // One of the rows named this file as its output, so unchanged text shows that the refusal came
    // before anything was appended.
    EXPECT_EQ(slurp(dir_ / "notes.txt"), "my notes\n");
    EXPECT_FALSE(fs::exists(dir_ / "r.jsonl") && fs::file_size(dir_ / "r.jsonl") > 0);
}

} // namespace
} // namespace vek::test
