// The pieces of a batch in-process: seed ranges, shards, Slurm variables, the results
// file's repair of a torn line, record reading and merging into one summary (the
// statistics themselves are in results_summary_test).
#include "host/batch/plan.hpp"
#include "host/batch/results_file.hpp"
#include "host/batch/results_summary.hpp"
#include "host/readers/instance_io.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/scratch_dir.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace vek::host {
namespace {

TEST(SeedRange, ParsesInclusiveRangesAndSingleIndices) {
    struct Case {
        const char* text;
        std::uint64_t first, last;
    };
    for (const Case& c : {Case{"0..39", 0, 39}, Case{"7", 7, 7}, Case{"5..5", 5, 5},
                          Case{"0..18446744073709551615", 0, UINT64_MAX}}) {
        SCOPED_TRACE(c.text);
        const SeedRange r = parse_seed_range(c.text);
        EXPECT_EQ(r.first, c.first);
        EXPECT_EQ(r.last, c.last);
    }
    for (const char* bad : {"", "5..3", "a..b", "1..", "..4", "-1..3", "1...3", "1..2x"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parse_seed_range(bad), InputError);
    }
}

TEST(SeedRange, IndexIsTheFirstEightSeedBytesLittleEndian) {
    const satisfiability::Seed seed = satisfiability::seed_of_index(0x0102030405060708ULL);
    EXPECT_EQ(satisfiability::seed_hex(seed), "0807060504030201" + std::string(48, '0'));
    // The same rule as `vek solve --seed N`, so that one batch instance can be rerun alone.
    EXPECT_EQ(seed, parse_seed("72623859790382856"));
}

TEST(Shard, ParsesIOfNAndRejectsTheRest) {
    const Shard s = parse_shard("2/8");
    EXPECT_EQ(s.index, 2u);
    EXPECT_EQ(s.count, 8u);
    for (const char* bad : {"0/3", "4/3", "1", "1/0", "a/b", "1/3/4", "/3"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parse_shard(bad), InputError);
    }
}

// The shards of every split cover the batch exactly once, each position in one shard.
TEST(Shard, ShardsTogetherHoldEveryTaskExactlyOnce) {
    const std::vector<std::string> files = {"a.cnf", "b.cnf"};
    for (std::uint64_t n : {1, 2, 3, 7, 40}) {
        SCOPED_TRACE(n);
        std::multiset<std::string> seen;
        for (std::uint64_t i = 1; i <= n; ++i) {
            for (const BatchTask& t : plan_batch(SeedRange{10, 39}, {5, 4260}, files, {i, n})) {
                seen.insert(task_identity(t));
            }
        }
        const auto whole = plan_batch(SeedRange{10, 39}, {5, 4260}, files, {});
        ASSERT_EQ(whole.size(), 32u);
        ASSERT_EQ(seen.size(), whole.size());
        for (const BatchTask& t : whole) {
            EXPECT_EQ(seen.count(task_identity(t)), 1u) << task_identity(t);
        }
    }
}

TEST(Shard, HugeRangesAreRefusedUnlessShardedSmallEnough) {
    EXPECT_THROW(plan_batch(SeedRange{0, UINT64_MAX}, {5, 4260}, {}, {}), InputError);
    const std::uint64_t n = UINT64_MAX / 4; // each shard holds 4 or 5 tasks
    const auto last = plan_batch(SeedRange{0, UINT64_MAX}, {5, 4260}, {}, {n, n});
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(*last.front().index, n - 1);
}

struct SlurmCase {
    const char* id;
    const char* count;
    const char* min; // nullptr: unset
    std::uint64_t index;
    std::uint64_t of;
};

TEST(Shard, TakenFromSlurmArrayVariables) {
    for (const SlurmCase& c : {SlurmCase{"0", "4", nullptr, 1, 4}, SlurmCase{"3", "4", "0", 4, 4},
                               SlurmCase{"5", "3", "4", 2, 3}}) {
        setenv("SLURM_ARRAY_TASK_ID", c.id, 1);
        setenv("SLURM_ARRAY_TASK_COUNT", c.count, 1);
        c.min ? setenv("SLURM_ARRAY_TASK_MIN", c.min, 1) : unsetenv("SLURM_ARRAY_TASK_MIN");
        const auto shard = shard_from_slurm_environment();
        ASSERT_TRUE(shard);
        EXPECT_EQ(shard->index, c.index);
        EXPECT_EQ(shard->count, c.of);
    }
    for (const SlurmCase& c :
         {SlurmCase{"4", "4", nullptr, 0, 0}, SlurmCase{"x", "4", nullptr, 0, 0},
          SlurmCase{"1", "4", "2", 0, 0}}) {
        setenv("SLURM_ARRAY_TASK_ID", c.id, 1);
        setenv("SLURM_ARRAY_TASK_COUNT", c.count, 1);
        c.min ? setenv("SLURM_ARRAY_TASK_MIN", c.min, 1) : unsetenv("SLURM_ARRAY_TASK_MIN");
        EXPECT_THROW(shard_from_slurm_environment(), InputError) << c.id << " " << c.min;
    }
    unsetenv("SLURM_ARRAY_TASK_ID");
    unsetenv("SLURM_ARRAY_TASK_COUNT");
    unsetenv("SLURM_ARRAY_TASK_MIN");
    EXPECT_FALSE(shard_from_slurm_environment());
}

TEST(Records, MergingKeepsOneRecordPerInstanceAndSkipsNonRecords) {
    std::istringstream in(
        R"({"index":1,"seed":"01","variables":5,"density":4260,"outcome":"solved","fuel_used":10,"wall_seconds":0.5,"memory_peak":100})"
        "\n"
        R"({"index":1,"seed":"01","variables":5,"density":4260,"outcome":"failed"})"
        "\n"
        R"({"index":1,"seed":"01","variables":5,"density":3000,"outcome":"crashed","verified":false})"
        "\n"
        R"({"file":"x.cnf","outcome":"timed-out","wall_seconds":1.5})"
        "\n"
        "not json\n[1,2]\n{\"outcome\":\"solved\"}\n\n");
    ReadResults read;
    read_results(in, read);
    EXPECT_EQ(read.records.size(), 3u);
    EXPECT_EQ(read.duplicates, 1u);
    EXPECT_EQ(read.skipped, 3u);
    const ResultsSummary s = summarize_results(read.records);
    EXPECT_EQ(s.instances, 3u);
    EXPECT_EQ(s.per_outcome[Outcome::solved], 1u); // the first record of index 1 wins
    EXPECT_EQ(s.per_outcome[Outcome::crashed], 1u);
    EXPECT_EQ(s.per_outcome[Outcome::timed_out], 1u);
    EXPECT_EQ(s.unverified, 1u);
    EXPECT_EQ(s.memory_peak, 100);
    ASSERT_TRUE(s.wall_seconds);
    EXPECT_EQ(s.wall_seconds->median, 0.5); // nearest rank: the lower of two
    ASSERT_TRUE(s.fuel_used);
    EXPECT_EQ(s.fuel_used->p90, 10);
}

class ResultsFileTest : public test::ScratchDirTest {
protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        path_ = (dir_ / "r.jsonl").string();
    }
    void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
    std::string read() { return test::slurp(path_); }
    std::string path_;
};

constexpr const char* record_line = R"({"file":"a.cnf","outcome":"solved"})"
                                    "\n";

TEST_F(ResultsFileTest, DropsATornLastLineAndAppendsWholeLines) {
    write(std::string(record_line) + R"({"file":"b.cnf","outc)");
    {
        ResultsFile file(path_);
        ASSERT_EQ(file.existing().size(), 1u);
        EXPECT_EQ(file.existing()[0].identity, "file:a.cnf");
        boost::json::object r;
        r["file"] = "c.cnf";
        r["outcome"] = "failed";
        file.append(r);
    }
    EXPECT_EQ(read(), std::string(record_line) + R"({"file":"c.cnf","outcome":"failed"})"
                                                 "\n");
}

TEST_F(ResultsFileTest, RefusesAFileThatIsNotResultsAndLeavesItAlone) {
    write("<svg>\nsomething else\n");
    EXPECT_THROW(ResultsFile{path_}, InputError);
    EXPECT_EQ(read(), "<svg>\nsomething else\n");
}

// What is in a file decides whether a batch may add to it: only records, with at most a
// record cut short at the end (which is dropped), are taken; anything else is refused
// and left byte for byte as it was, whether named directly or through a symlink.
TEST_F(ResultsFileTest, RefusesForeignContentUntouchedThroughAnyName) {
    struct Case {
        const char* name;
        std::string content;
        bool accepted;
        std::string after; // the content once opened (accepted cases)
    };
    const std::string rec = record_line;
    const Case cases[] = {
        {"one line without newline", "my notes", false, ""},
        {"two lines", "my notes\nmore\n", false, ""},
        {"records then a foreign line", rec + "my notes\n", false, ""},
        {"records then a foreign tail", rec + "notes", false, ""},
        {"a foreign line then records", "notes\n" + rec, false, ""},
        {"a bare number", "42", false, ""},
        {"a torn record alone", R"({"file":"b.cn)", true, ""},
        {"records then a torn record", rec + R"({"file":"b.cn)", true, rec},
        {"a whole record without newline", rec.substr(0, rec.size() - 1), true,
         rec.substr(0, rec.size() - 1)},
        {"records", rec, true, rec},
    };
    const std::string link = (dir_ / "link.jsonl").string();
    std::filesystem::create_symlink(path_, link);
    for (const Case& c : cases) {
        for (const std::string& name : {path_, link}) {
            SCOPED_TRACE(std::string(c.name) + " via " + name);
            write(c.content);
            if (!c.accepted) {
                EXPECT_THROW(ResultsFile{name}, InputError);
                EXPECT_EQ(read(), c.content);
                continue;
            }
            ResultsFile file(name);
            EXPECT_EQ(read(), c.after);
        }
    }
    // A whole last record without its newline is kept, and the next one starts a line.
    write(rec.substr(0, rec.size() - 1));
    {
        ResultsFile file(path_);
        EXPECT_EQ(file.existing().size(), 1u);
        boost::json::object r;
        r["file"] = "c.cnf";
        r["outcome"] = "failed";
        file.append(r);
    }
    EXPECT_EQ(read(), rec + R"({"file":"c.cnf","outcome":"failed"})"
                            "\n");
}

// A results path that is no regular file is refused before a byte of it is read.
TEST_F(ResultsFileTest, RefusesDevicesAndPipes) {
    const std::string fifo = (dir_ / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {std::string("/dev/zero"), fifo, dir_.string()}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(ResultsFile{path}, InputError);
    }
}

// Every record line is JSON whatever bytes its texts hold, and a file name that is no
// UTF-8 reads back as the very same bytes.
TEST(ResultRecordJson, AnyBytesWriteValidJsonAndFileNamesRoundTrip) {
    for (const std::string& file : {std::string("plain.cnf"), std::string("caf\xc3\xa9.cnf"),
                                    std::string("bad\xff\xfe.cnf"), std::string("\x80")}) {
        SCOPED_TRACE(file);
        ResultRecord r;
        r.file = file;
        r.identity = "file:" + file;
        r.outcome = "failed";
        r.error = "line 3: '\xff' is not a literal";
        const std::string line = boost::json::serialize(r.to_json());
        boost::system::error_code ec;
        boost::json::parse(line, ec);
        EXPECT_FALSE(ec) << line;
        const std::optional<ResultRecord> back = ResultRecord::from_json(line);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->file, file);
        EXPECT_EQ(back->identity, r.identity);
    }
}

TEST_F(ResultsFileTest, OneWriterAtATime) {
    ResultsFile first(path_);
    EXPECT_THROW(ResultsFile{path_}, InputError);
}

// A sync that the kernel refuses (a pipe cannot be synced) is a failure of the run, not
// something to pass over: the records the user counts on may not be on disk.
TEST_F(ResultsFileTest, AFailedSyncIsARunFailure) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_THROW(sync_to_disk(fds[1], "the pipe"), RunFailure);
    close(fds[0]);
    close(fds[1]);
    ResultsFile file(path_);
    EXPECT_NO_THROW(file.sync());
}

// Records as vek writes them read back to the same fields, and write out again byte for
// byte: the key order and number forms of stored files stay as they were.
TEST(ResultRecordJson, StoredLinesReadBackAndWriteOutUnchanged) {
    const char* lines[] = {
        R"({"index":3,"seed":"0300000000000000000000000000000000000000000000000000000000000000","variables":20,"density":4260,"clauses":85,"fuel_budget":9223372036854775807,"outcome":"solved","fuel_used":1234,"signature":18446744073709551615,"memory_current":0,"memory_total":640,"memory_peak":512,"wall_seconds":1E-3,"reports":2,"verified":true,"vek_version":"1.0","plugin":"/p/lib.so","plugin_sha256":"ab"})",
        R"({"file":"x.cnf","fuel_budget":300,"seed":"00","variables":5,"clauses":7,"outcome":"fuel-exhausted","fuel_used":300,"signature":5,"wall_seconds":2.5E-1,"reports":1,"verified":false,"error":"cannot verify"})",
        R"({"file":"y.cnf","outcome":"crashed","wall_seconds":1E0,"reports":0,"verified":true,"error":"killed by signal Segmentation fault","signal":11})",
        R"({"index":0,"seed":"00","variables":1,"density":0,"clauses":0,"outcome":"failed","wall_seconds":0E0,"reports":0,"verified":true,"error":"exited with status 9","exit_status":9})",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        const std::optional<ResultRecord> r = ResultRecord::from_json(line);
        ASSERT_TRUE(r);
        EXPECT_EQ(boost::json::serialize(r->to_json()), line);
    }
    const ResultRecord first = *ResultRecord::from_json(lines[0]);
    EXPECT_EQ(first.identity,
              "0300000000000000000000000000000000000000000000000000000000000000/20/4260");
    EXPECT_EQ(first.known_outcome(), Outcome::solved);
    EXPECT_EQ(first.signature, UINT64_MAX);
    EXPECT_EQ(first.wall_seconds, 0.001);
    const ResultRecord second = *ResultRecord::from_json(lines[1]);
    EXPECT_EQ(second.identity, "file:x.cnf");
    EXPECT_FALSE(second.verified);
    EXPECT_EQ(second.fuel_budget, 300);
    EXPECT_EQ(ResultRecord::from_json(lines[2])->signal, 11);
    EXPECT_EQ(ResultRecord::from_json(lines[3])->exit_status, 9);
}

TEST(ResultRecordJson, RefusesLinesThatAreNoRecords) {
    for (const char* line :
         {"", "[1]", "{}", R"({"file":"a.cnf","outcome":3})",
          R"({"seed":"00","variables":5,"outcome":"solved"})", R"({"outcome":"solved"})"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(ResultRecord::from_json(line));
    }
    // An outcome this version does not know is still a record.
    const auto other = ResultRecord::from_json(R"({"file":"a.cnf","outcome":"exploded"})");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->known_outcome(), std::nullopt);
}

} // namespace
} // namespace vek::host
