// vek batch --seeds as a list, as a seed file, and over instance files: which instances
// run under which seeds, what their records hold, and that a rerun treats each (file,
// seed) pair as an instance of its own.
#include "challenges/satisfiability/generate_instance.hpp"
#include "host/batch/plan.hpp"
#include "host/readers/instance_io.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tests/support/vek_run.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <utility>

namespace vek::test {
namespace {

namespace fs = std::filesystem;
using boost::json::object;

std::vector<object> read_records(const fs::path& path) {
    std::vector<object> records;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        records.push_back(boost::json::parse(line).as_object());
    }
    return records;
}

std::string hex_of_index(std::uint64_t index) {
    return satisfiability::seed_hex(satisfiability::seed_of_index(index));
}

class BatchSeeds : public test::ScratchDirTest {
protected:
    ProcessRun batch(std::vector<std::string> args) {
        args.insert(args.begin(), {"batch", "--plugin", VEK_PLUGIN_PATH, "-q"});
        return run_vek(dir_, args);
    }

    // A small instance whose `c seed` line holds the seed of index 77.
    void write_instance(const std::string& name, std::uint64_t variables) {
        const satisfiability::Challenge c =
            satisfiability::generate_instance(satisfiability::seed_of_index(77), {variables, 3000});
        std::ofstream out(dir_ / name);
        host::write_dimacs(out, c);
    }
};

// A list and a seed file name the generated instances, in their order, each by the
// index its seed holds (a seed file may give it as 64 hex digits).
TEST_F(BatchSeeds, ListAndSeedFileNameTheGeneratedInstances) {
    std::ofstream(dir_ / "seeds.txt")
        << "# picked by hand\n3\n\n  " << hex_of_index(7) << "  \n12\n";
    const struct {
        const char* seeds;
        std::vector<std::int64_t> indices;
    } cases[] = {
        {"1,5,9", {1, 5, 9}},
        {"4", {4}},
        {"@seeds.txt", {3, 7, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seeds);
        fs::remove(dir_ / "r.jsonl");
        const ProcessRun run = batch({"--variables", "20", "--density", "3000", "--seeds", c.seeds,
                                      "--out", "r.jsonl", "-j", "2"});
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<std::int64_t> indices;
        for (const object& r : read_records(dir_ / "r.jsonl")) {
            indices.push_back(r.at("index").as_int64());
            EXPECT_EQ(r.at("seed").as_string(), hex_of_index(indices.back()));
            EXPECT_FALSE(r.contains("file"));
        }
        std::sort(indices.begin(), indices.end());
        EXPECT_EQ(indices, c.indices);
    }
}

// A bad list or seed file is refused before anything runs, saying what was wrong.
TEST_F(BatchSeeds, BadSeedListsAreRefusedWithTheReason) {
    std::ofstream(dir_ / "bad.txt") << "1\nseven\n";
    std::ofstream(dir_ / "empty.txt") << "# nothing\n\n";
    std::ofstream(dir_ / "wide.txt") << std::string(63, '0') << "1\n"; // byte 31 set
    const std::pair<const char*, const char*> cases[] = {
        {"1,,5", "empty item"},
        {"1,x", "neither 64 hex digits"},
        {"@bad.txt", "bad.txt line 2"},
        {"@empty.txt", "holds no seed"},
        {"@missing.txt", "cannot read missing.txt"},
        {"@wide.txt", "not the seed of an instance index"},
    };
    for (const auto& [seeds, reason] : cases) {
        SCOPED_TRACE(seeds);
        const ProcessRun run = batch({"--variables", "20", "--seeds", seeds, "--out", "r.jsonl"});
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(dir_ / "r.jsonl"));
    }
}

// With files and no --variables or --density, --seeds runs each file under each seed:
// one record per (file, seed) with the file and that seed, nothing generated. A rerun
// with more seeds runs only the new pairs; the file under its own seed is another
// instance again, whose record is the earlier kind (no seed_given).
TEST_F(BatchSeeds, EachFileRunsUnderEachSeedAndRerunsCarryOn) {
    write_instance("a.cnf", 20);
    write_instance("b.cnf", 24);
    const ProcessRun run = batch({"--seeds", "0..2", "a.cnf", "b.cnf", "--out", "r.jsonl"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("6 instances, 6 run now, 0 already recorded"), std::string::npos)
        << run.out;
    std::set<std::pair<std::string, std::string>> pairs;
    std::map<std::string, std::set<std::uint64_t>> signatures; // per file
    for (const object& r : read_records(dir_ / "r.jsonl")) {
        EXPECT_FALSE(r.contains("index"));
        EXPECT_TRUE(r.at("seed_given").as_bool());
        const std::string file(r.at("file").as_string());
        pairs.emplace(file, r.at("seed").as_string());
        signatures[file].insert(r.at("signature").to_number<std::uint64_t>());
    }
    std::set<std::pair<std::string, std::string>> expected;
    for (const char* file : {"a.cnf", "b.cnf"}) {
        for (std::uint64_t s = 0; s <= 2; ++s) {
            expected.emplace(file, hex_of_index(s));
        }
    }
    EXPECT_EQ(pairs, expected);
    // The seed reaches the solver: one file under three seeds does not run alike.
    EXPECT_GT(signatures["a.cnf"].size(), 1u);

    const ProcessRun more = batch({"--seeds", "1,3", "a.cnf", "b.cnf", "--out", "r.jsonl"});
    ASSERT_EQ(more.status, 0) << more.err;
    EXPECT_NE(more.out.find("4 instances, 2 run now, 2 already recorded"), std::string::npos)
        << more.out;
    EXPECT_EQ(read_records(dir_ / "r.jsonl").size(), 8u);

    const ProcessRun own = batch({"a.cnf", "--out", "r.jsonl"});
    ASSERT_EQ(own.status, 0) << own.err;
    EXPECT_NE(own.out.find("1 instances, 1 run now, 0 already recorded"), std::string::npos)
        << own.out;
    const std::vector<object> records = read_records(dir_ / "r.jsonl");
    ASSERT_EQ(records.size(), 9u);
    EXPECT_FALSE(records.back().contains("seed_given"));
    EXPECT_EQ(records.back().at("seed").as_string(), hex_of_index(77));

    // The file's own seed given as a chosen seed: the same run, as another instance.
    const ProcessRun chosen = batch({"--seeds", "77", "a.cnf", "--out", "r.jsonl"});
    ASSERT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_NE(chosen.out.find("1 run now"), std::string::npos) << chosen.out;
    const std::vector<object> all = read_records(dir_ / "r.jsonl");
    ASSERT_EQ(all.size(), 10u);
    EXPECT_EQ(all[9].at("signature"), all[8].at("signature"));
    EXPECT_EQ(all[9].at("fuel_used"), all[8].at("fuel_used"));

    // Rerun as a whole: everything is recorded already.
    const ProcessRun again = batch({"--seeds", "0..3", "a.cnf", "b.cnf", "--out", "r.jsonl"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("8 instances, 0 run now, 8 already recorded"), std::string::npos)
        << again.out;
}

// Given --variables or --density, --seeds names generated instances and the files run
// once each under their own seed, as before seeds applied to files.
TEST_F(BatchSeeds, SizedBatchesKeepFilesUnderTheirOwnSeed) {
    write_instance("a.cnf", 20);
    const ProcessRun run = batch(
        {"--variables", "20", "--density", "3000", "--seeds", "0..1", "a.cnf", "--out", "r.jsonl"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<object> records = read_records(dir_ / "r.jsonl");
    ASSERT_EQ(records.size(), 3u);
    std::size_t files = 0;
    for (const object& r : records) {
        if (r.contains("file")) {
            ++files;
            EXPECT_FALSE(r.contains("seed_given"));
            EXPECT_EQ(r.at("seed").as_string(), hex_of_index(77));
        }
    }
    EXPECT_EQ(files, 1u);
}

} // namespace
} // namespace vek::test
