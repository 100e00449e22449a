// vek batch, sweep and summarize run as a user runs them: one verified record per
// instance under parallelism, every kind of outcome kept, a killed batch completed by a
// rerun, shards that add up to the whole batch, and plots that are real image files.
#include "challenges/satisfiability/generate_instance.hpp"
#include "host/batch_plan.hpp"
#include "host/instance_io.hpp"
#include "tests/host_batch/vek_process.hpp"
#include "tests/support/run_shell.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <thread>

namespace vek::test {
namespace {

namespace fs = std::filesystem;
using boost::json::object;
using test::sha256sum;

// Returns the records in file order. A torn or blank line makes the parser throw, and a line that
// is not an object makes as_object throw, so either one fails the calling test.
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

// Keys the records by batch index. Records without an index, such as those of instance files, are
// left out, so the size of the result counts seeded instances. A repeated index fails the test and
// the first record stays in the map.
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

// A file that does not exist counts as 0 lines, which lets a test poll for results before the
// batch has created them. An unfinished last line is counted too.
std::size_t line_count(const fs::path& path) {
    std::ifstream in(path);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) {
        ++n;
    }
    return n;
}

class BatchCli : public ::testing::Test {
protected:
    // The process id and the test name keep tests that run at the same time out of each other's
    // files. Leftovers under the same name are removed first, because an old results file would be
    // taken for finished work.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("vek-batch-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // vek batch over small, quickly solved instances with the test's plug-in.
    VekRun batch(std::vector<std::string> args) {
        // The arguments arrive by value, so putting the subcommand and plug-in in front leaves the
        // caller's vector unchanged and reusable for a rerun.
        args.insert(args.begin(), {"batch", "--plugin", VEK_PLUGIN_PATH, "-q"});
        return run_vek(dir_, args);
    }

    // The fixed seed index makes the file the same in every run for given sizes. Density counts
    // clauses per 1000 variables, so 400 variables at 4260 give 1704 clauses.
    void write_instance(const std::string& name, std::uint64_t variables, std::uint32_t density) {
        const satisfiability::Challenge c =
            satisfiability::generate_instance(host::seed_of_index(77), {variables, density});
        std::ofstream out(dir_ / name);
        host::write_dimacs(out, c);
    }

    // Scratch directory of the current test. Relative names such as r.jsonl on the command line
    // are looked up here afterwards.
    fs::path dir_;
};

TEST_F(BatchCli, ParallelBatchGivesOneVerifiedRecordPerInstance) {
    const VekRun run = batch({"--variables", "30", "--density", "3000", "--seeds", "3..38",
                              "--jobs", "4", "--fuel", "100000000", "--out", "r.jsonl"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto records = by_index(read_records(dir_ / "r.jsonl"));
    // The seed range includes both ends: 38 - 3 + 1 = 36.
    ASSERT_EQ(records.size(), 36u);
    for (const auto& [index, r] : records) {
        SCOPED_TRACE(index);
        EXPECT_GE(index, 3);
        EXPECT_LE(index, 38);
        EXPECT_EQ(r.at("seed").as_string(), host::seed_to_hex(host::seed_of_index(index)));
        // 30 variables at 3000 clauses per 1000 variables give 90 clauses.
        EXPECT_EQ(r.at("clauses").as_int64(), 90);
        EXPECT_TRUE(r.at("verified").as_bool());
        const std::string outcome(r.at("outcome").as_string());
        EXPECT_TRUE(outcome == "solved" || outcome == "not-solved") << outcome;
        // Solved means a verified satisfying report after the baseline one.
        EXPECT_EQ(r.at("reports").as_int64(), outcome == "solved" ? 2 : 1);
        EXPECT_GT(r.at("fuel_used").as_int64(), 0);
        EXPECT_GT(r.at("memory_peak").as_int64(), 0);
        // The peak must be positive while the current figure is back at 0 when the run has ended.
        EXPECT_EQ(r.at("memory_current").as_int64(), 0);
    }
    EXPECT_NE(run.out.find("instances                36"), std::string::npos) << run.out;

    // A rerun finds everything recorded and adds nothing.
    const VekRun again = batch({"--variables", "30", "--density", "3000", "--seeds", "3..38",
                                "--fuel", "100000000", "--out", "r.jsonl"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("0 run now, 36 already recorded"), std::string::npos) << again.out;
    EXPECT_EQ(line_count(dir_ / "r.jsonl"), 36u);

    // Results under another fuel budget are not taken for this run's.
    const VekRun other = batch({"--variables", "30", "--density", "3000", "--seeds", "3..40",
                                "--fuel", "5000", "--out", "r.jsonl"});
    EXPECT_EQ(other.status, 2);
    EXPECT_NE(other.err.find("fuel budget of 100000000"), std::string::npos) << other.err;
    EXPECT_EQ(line_count(dir_ / "r.jsonl"), 36u);
}

// Fuel exhaustion, a malformed file and a hang each become that instance's outcome, and
// the other instances' results are exactly those of a batch without them.
TEST_F(BatchCli, EveryOutcomeIsRecordedAndOtherResultsAreKept) {
    const std::vector<std::string> small = {"--variables", "5",       "--density",
                                            "1000",        "--seeds", "0..9"};
    std::vector<std::string> args = small;
    args.insert(args.end(), {"--fuel", "max", "--out", "alone.jsonl"});
    ASSERT_EQ(batch(args).status, 0);
    const auto alone = by_index(read_records(dir_ / "alone.jsonl"));
    ASSERT_EQ(alone.size(), 10u);
    // Highest fuel use among the small instances, from which the budget of the mixed batch is
    // derived.
    std::int64_t most = 0;
    for (const auto& [index, r] : alone) {
        most = std::max(most, r.at("fuel_used").as_int64());
    }

    write_instance("big.cnf", 400, 4260); // needs far more fuel than the small ones
    std::ofstream(dir_ / "bad.cnf") << "p cnf 3 1\n1 -7 2 0\n";
    ASSERT_EQ(mkfifo((dir_ / "stuck.cnf").c_str(), 0600), 0); // no writer: reading never ends
    args = small;
    // Twice the highest use leaves room for every small instance but not for big.cnf: if the
    // highest were 500, the budget would be 1000. The timeout ends the read from the pipe, and
    // four jobs let the other instances proceed while that one waits.
    args.insert(args.end(), {"big.cnf", "bad.cnf", "stuck.cnf", "--fuel", std::to_string(2 * most),
                             "--timeout", "2", "--jobs", "4", "--out", "mixed.jsonl"});
    const VekRun run = batch(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<object> records = read_records(dir_ / "mixed.jsonl");
    // Ten seeded instances plus three files; the failing ones must leave a record as well.
    ASSERT_EQ(records.size(), 13u);
    std::map<std::string, object> files;
    for (const object& r : records) {
        if (r.contains("file")) {
            files[std::string(r.at("file").as_string())] = r;
        }
    }
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files["big.cnf"].at("outcome").as_string(), "fuel-exhausted");
    // An exhausted run reports the whole budget as used, neither less nor an overshoot.
    EXPECT_EQ(files["big.cnf"].at("fuel_used").as_int64(), 2 * most);
    EXPECT_TRUE(files["big.cnf"].contains("signature"));
    EXPECT_TRUE(files["big.cnf"].at("verified").as_bool()); // the baseline report
    EXPECT_EQ(files["bad.cnf"].at("outcome").as_string(), "failed");
    EXPECT_NE(files["bad.cnf"].at("error").as_string().find("literal -7"), std::string::npos);
    EXPECT_EQ(files["stuck.cnf"].at("outcome").as_string(), "timed-out");
    // The timeout was 2 seconds, so a shorter time would mean the instance was given up early.
    EXPECT_GE(files["stuck.cnf"].at("wall_seconds").as_double(), 2.0);

    // The three file records have no index and drop out here, leaving the ten seeds to compare.
    const auto mixed = by_index(records);
    ASSERT_EQ(mixed.size(), 10u);
    for (const auto& [index, r] : alone) {
        SCOPED_TRACE(index);
        // These fields must not depend on the budget, the number of jobs or the neighbouring
        // instances. Wall time is not compared because it varies from run to run.
        for (const char* key : {"outcome", "fuel_used", "signature", "memory_peak", "verified"}) {
            EXPECT_EQ(mixed.at(index).at(key), r.at(key)) << key;
        }
    }
}

TEST_F(BatchCli, KilledBatchIsCompletedByARerunWithoutDuplicatesOrLoss) {
    // Spelled out in full because start_vek is called directly, not through the batch helper. The
    // 2000 instances are meant to keep the batch busy long enough to be killed midway.
    const std::vector<std::string> args = {"batch",       "--plugin", VEK_PLUGIN_PATH, "-q",
                                           "--variables", "5",        "--density",     "1000",
                                           "--seeds",     "0..1999",  "--jobs",        "2",
                                           "--fuel",      "1000000",  "--out",         "r.jsonl"};
    const pid_t pid = start_vek(dir_, args);
    // Bounds the polling, so a batch that never writes fails the test after 20 seconds and does
    // not hang it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line_count(dir_ / "r.jsonl") < 50 && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, SIGKILL);
    // The child is waited for before the lines are counted, so the count is taken after the
    // process has ended.
    const VekRun killed = wait_vek(dir_, pid);
    EXPECT_EQ(killed.status, -1);
    const std::size_t before = line_count(dir_ / "r.jsonl");
    ASSERT_GE(before, 50u);
    // With all 2000 lines present the rerun would have nothing to complete and the test would
    // prove nothing.
    ASSERT_LT(before, 2000u) << "the batch ended before it could be killed";

    const VekRun rerun = run_vek(dir_, args);
    ASSERT_EQ(rerun.status, 0) << rerun.err;
    // Parsing also checks the place where the kill struck: a half-written line left in the middle
    // of the file would make read_records throw.
    const auto records = by_index(read_records(dir_ / "r.jsonl"));
    EXPECT_EQ(records.size(), 2000u);
    // The map size shows that no index is missing; the line count shows that the file holds
    // nothing beyond one line per index.
    EXPECT_EQ(line_count(dir_ / "r.jsonl"), 2000u);
    for (const auto& [index, r] : records) {
        EXPECT_TRUE(r.at("verified").as_bool()) << index;
    }
}

TEST_F(BatchCli, ShardsTogetherEqualTheUnshardedBatch) {
    const std::vector<std::string> common = {"--variables", "8",     "--density", "2000",
                                             "--seeds",     "0..20", "--fuel",    "1000000"};
    // Works on a copy of the common arguments, so the runs differ in nothing but their shard and
    // output options.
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
    // No --shard is passed; the shard comes from the environment. Task 6 in an array that starts
    // at 4 is number 6 - 4 + 1 = 3 of 3.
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
        // The range 0..20 holds 21 instances, which three shards split into 7 each.
        EXPECT_EQ(part.size(), 7u) << shard;
        for (const auto& [index, r] : part) {
            EXPECT_TRUE(united.emplace(index, r).second) << index << " in two shards";
        }
    }
    // No index occurred twice, so equal sizes together with the lookups below mean that the shards
    // cover the same instances as the whole batch.
    ASSERT_EQ(united.size(), whole.size());
    for (const auto& [index, r] : whole) {
        for (const char* key : {"seed", "outcome", "fuel_used", "signature"}) {
            EXPECT_EQ(united.at(index).at(key), r.at(key)) << index << " " << key;
        }
    }

    // Merged shard outputs, with one shard given twice, summarize like the whole batch.
    const VekRun merged = run_vek(
        dir_, {"summarize", "--format", "json", "s1.jsonl", "s2.jsonl", "s3.jsonl", "s1.jsonl"});
    const VekRun single = run_vek(dir_, {"summarize", "--format", "json", "all.jsonl"});
    ASSERT_EQ(merged.status, 0) << merged.err;
    const object m = boost::json::parse(merged.out).as_object();
    const object s = boost::json::parse(single.out).as_object();
    // The repeated s1.jsonl must not count again: the result is 21, not 21 + 7 = 28.
    EXPECT_EQ(m.at("instances").as_int64(), 21);
    for (const char* key : {"instances", "solved", "solved_fraction", "fuel_used_median",
                            "fuel_used_p90", "memory_peak_bytes"}) {
        EXPECT_EQ(m.at(key), s.at(key)) << key;
    }
    const VekRun csv = run_vek(dir_, {"summarize", "--format", "csv", "all.jsonl"});
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // output begins with the header.
    EXPECT_EQ(csv.out.rfind("instances,solved,", 0), 0u) << csv.out;
    // The data row starts with the instance count and then the solved count, which is taken from
    // the JSON summary so that the two formats are checked against each other.
    EXPECT_NE(csv.out.find("\n21," + std::to_string(s.at("solved").as_int64()) + ","),
              std::string::npos)
        << csv.out;
}

TEST_F(BatchCli, SweepDrawsAValidPictureBesideItsData) {
    struct Case {
        const char* name;
        std::string magic; // the file's first bytes
    };
    // Both passes write to the same results file but draw different picture formats, so the second
    // can draw from the first one's records.
    for (const Case& c : {Case{"sweep.svg", "<?xml"}, Case{"sweep.png", "\x89PNG\r\n\x1a\n"}}) {
        SCOPED_TRACE(c.name);
        const VekRun run =
            run_vek(dir_, {"sweep", "--plugin", VEK_PLUGIN_PATH, "-q", "--variables", "20",
                           "--densities", "2000:6000:2000", "--seeds", "4", "--fuel", "1000000",
                           "--out", c.name, "--results", "sweep.jsonl"});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string picture = slurp(dir_ / c.name);
        EXPECT_EQ(picture.substr(0, c.magic.size()), c.magic);
        // The labels can be searched for in SVG because it is text; for PNG the leading bytes are
        // the whole check of the picture.
        if (c.magic == "<?xml") {
            EXPECT_NE(picture.find("</svg>"), std::string::npos);
            EXPECT_NE(picture.find("20 variables: 4 seeds per density, fuel budget 1000000"),
                      std::string::npos);
            EXPECT_NE(picture.find("clauses per 1000 variables"), std::string::npos);
        }
        // The data file takes the picture's name with the extension replaced, so sweep.svg and
        // sweep.png both lead to sweep.csv.
        const std::string csv = slurp(dir_ / fs::path(c.name).replace_extension(".csv"));
        EXPECT_EQ(csv.rfind("density,instances,solved,solved_fraction,fuel_median", 0), 0u);
        // The leading line break ties the match to the start of a row: a density from 2000 to 6000
        // in steps of 2000, then its 4 seeds.
        for (const char* row : {"\n2000,4,", "\n4000,4,", "\n6000,4,"}) {
            EXPECT_NE(csv.find(row), std::string::npos) << row;
        }
    }
    // 3 densities times 4 seeds make 12 records; a second sweep that ran everything again would
    // have left 24.
    EXPECT_EQ(line_count(dir_ / "sweep.jsonl"), 12u); // the second sweep reused the results
}

TEST_F(BatchCli, PlugInCrashIsRecordedWithItsSignalAndTheReportBeforeIt) {
    const VekRun run =
        run_vek(dir_, {"batch", "--plugin", VEK_CRASHING_PLUGIN_PATH, "-q", "--variables", "5",
                       "--density", "1000", "--seeds", "0..2", "--out", "crash.jsonl"});
    EXPECT_EQ(run.status, 0) << run.err; // every instance has its record
    const std::map<std::int64_t, object> records = by_index(read_records(dir_ / "crash.jsonl"));
    ASSERT_EQ(records.size(), 3u);
    for (const auto& [index, r] : records) {
        SCOPED_TRACE(index);
        EXPECT_EQ(r.at("outcome").as_string(), "crashed");
        EXPECT_EQ(r.at("signal").as_int64(), SIGABRT);
        // The report sent before the abort is kept and still checked, so a crashed record can be
        // verified.
        EXPECT_EQ(r.at("reports").as_int64(), 1);
        EXPECT_TRUE(r.at("verified").as_bool());
    }
}

#ifdef VEK_PLAIN_PLUGIN_PATH
TEST_F(BatchCli, SweepWithAPlugInThatChargesNoFuelStillDraws) {
    // The plain build charges nothing: every median fuel is 0, which a log-scale fuel
    // axis cannot show; the picture then shows the solved fraction alone.
    const VekRun run =
        run_vek(dir_, {"sweep", "--plugin", VEK_PLAIN_PLUGIN_PATH, "-q", "--variables", "20",
                       "--densities", "2000:4000:2000", "--seeds", "2", "--out", "plain.svg"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string picture = slurp(dir_ / "plain.svg");
    EXPECT_NE(picture.find("</svg>"), std::string::npos);
    // The picture has to say why the fuel curve is absent, so that a reader does not take it for
    // lost data.
    EXPECT_NE(picture.find("no fuel charged"), std::string::npos);
}
#endif

// Index i of a batch is the instance that `vek solve --seed i` builds with the same
// variables: the density defaults alike, so both runs end with the same fuel and signature.
TEST_F(BatchCli, BatchIndexIsTheSolveSeedByDefault) {
    // No --density here or in the solve call below: the agreement of the two defaults is part of
    // what is tested.
    const VekRun run =
        batch({"--variables", "20", "--seeds", "1..3", "--fuel", "100000000", "--out", "r.jsonl"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto records = by_index(read_records(dir_ / "r.jsonl"));
    ASSERT_EQ(records.size(), 3u);
    // Patterns for the text output of solve. The optional group in the fuel pattern accepts both a
    // plain amount and the wording for a fully used budget, where the number is the budget itself.
    const std::regex density(R"(density ([0-9]+)\))"),
        fuel(R"(\nfuel +(?:all of a budget of )?([0-9]+))"), signature(R"(\nsignature +([0-9]+))");
    for (const auto& [index, r] : records) {
        SCOPED_TRACE(index);
        const VekRun solve =
            run_vek(dir_, {"solve", "--plugin", VEK_PLUGIN_PATH, "--seed", std::to_string(index),
                           "--variables", "20", "--fuel", "100000000"});
        std::smatch m;
        // A failed match must stop the test, because m[1] is read next. The match refers into
        // solve.out, which therefore has to outlive it.
        ASSERT_TRUE(std::regex_search(solve.out, m, density)) << solve.out;
        EXPECT_EQ(std::stoll(m[1]), r.at("density").as_int64());
        ASSERT_TRUE(std::regex_search(solve.out, m, fuel)) << solve.out;
        EXPECT_EQ(std::stoll(m[1]), r.at("fuel_used").as_int64());
        ASSERT_TRUE(std::regex_search(solve.out, m, signature)) << solve.out;
        // A signature can exceed the signed 64-bit range, and the JSON parser then stores it as
        // unsigned. Converting with to_number accepts either stored form, where as_int64 would
        // throw for the large ones.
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
    // A SHA-256 in hex has 64 digits. The check stops the test if hashing failed, before an empty
    // text is compared with the records.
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
        // Rewrites the file from the records in memory. The enclosing block closes the stream, so
        // the data is on file before the rerun reads it.
        std::ofstream old(dir_ / "r.jsonl", std::ios::trunc);
        // Taken by value because the fields are erased from the copy while the original list stays
        // constant.
        for (object r : records) {
            if (r.at("index").as_int64() % 2 == 0) {
                for (const char* key : {"vek_version", "plugin", "plugin_sha256"}) {
                    r.erase(key);
                }
                old << boost::json::serialize(r) << '\n';
            }
        }
    }
    const VekRun again = batch(args);
    ASSERT_EQ(again.status, 0) << again.err;
    // Indexes 0, 2 and 4 were kept, so 1, 3 and 5 are run again.
    EXPECT_NE(again.out.find("6 instances, 3 run now, 3 already recorded"), std::string::npos)
        << again.out;
    const VekRun summary = run_vek(dir_, {"summarize", "r.jsonl"});
    EXPECT_EQ(summary.status, 0) << summary.err;
    EXPECT_NE(summary.out.find("instances                 6"), std::string::npos) << summary.out;
}

// Without --out the batch runs and summarizes as usual, writes no file and says how to keep
// the results.
TEST_F(BatchCli, WithoutOutTheResultsAreSummarizedAndNotKept) {
    const VekRun run = batch({"--variables", "8", "--density", "2000", "--seeds", "0..3"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("4 instances, 4 run now, 0 already recorded\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("solved fraction"), std::string::npos);
    EXPECT_NE(run.out.find("results not kept in a file: give --out FILE"), std::string::npos);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        files.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order, so the names are sorted before the comparison.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"vek.err", "vek.out"}));
}

TEST_F(BatchCli, BadInputIsRefusedWithAReasonAndTouchesNothing) {
    // Stands for a user's own file, named by mistake as the output; its content is compared at the
    // end.
    std::ofstream(dir_ / "notes.txt") << "my notes\n";
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // Full command lines, run without the batch helper, since some cases use sweep or summarize
    // and others name their own plug-in. The second member is a part of the reason expected on the
    // error output.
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.says);
        const VekRun run = run_vek(dir_, c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    EXPECT_EQ(slurp(dir_ / "notes.txt"), "my notes\n");
    // An empty r.jsonl is tolerated, but no record may have been written. The size is asked for
    // only if the file exists, because file_size throws otherwise.
    EXPECT_FALSE(fs::exists(dir_ / "r.jsonl") && fs::file_size(dir_ / "r.jsonl") > 0);
}

} // namespace
} // namespace vek::test
