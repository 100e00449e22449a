// vek replay as someone who received results runs it: an unaltered file reproduces every
// record; one altered record (its fuel, signature, reports, report digest, outcome or
// file hash) is found, and only it; a timed-out record is compared by its outcome; a
// plug-in that is not the records' is refused unless --plugin names it; a sample is
// seeded; bad input ends with status 2.
#include "tests/support/scratch_dir.hpp"
#include "tests/support/shell_quote.hpp"
#include "tests/support/vek_run.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vek::test {
namespace {

namespace fs = std::filesystem;

// Runs the built vek tool through a shell and judges vek replay by its exit status and its text.
// The fixture makes one results file of six records by two batches; the tests copy the parsed
// records, alter them, write them under a new name and replay that. Status 0 means that the
// records reproduced, 1 that some differ, and 2 that the input could not be used. This helper
// picks out the lines that begin with "differs: ", which the tests count to show that nothing else
// was reported.
std::vector<std::string> differing_lines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("differs: ", 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

// SetUp runs anew for each test, so a test may alter or move the files it finds without touching
// the others.
class Replay : public ScratchDirTest {
protected:
    void SetUp() override {
        // The base goes first because in_dir works in its scratch folder.
        ScratchDirTest::SetUp();
        ASSERT_EQ(in_dir("generate --seed 4 --variables 200 --density 4000 -o a.cnf").status, 0);
        // Four generated instances, then a file under two seeds: six records.
        ASSERT_EQ(in_dir("batch --seeds 0..3 --variables 30 --density 3000 -q -j 4 --out "
                         "r.jsonl")
                      .status,
                  0);
        // This batch adds to the r.jsonl of the first, giving 4 + 2 = 6 records. The runs of a.cnf
        // are therefore at positions 4 and 5, which the file_sha256 case below relies on.
        ASSERT_EQ(in_dir("batch --seeds 0..1 a.cnf --fuel 5000000 -q -j 4 --out r.jsonl").status,
                  0);
        records_ = read_records("r.jsonl");
        // A fatal failure in SetUp makes gtest skip the test body, so the tests may index records_
        // up to 5 without checking.
        ASSERT_EQ(records_.size(), 6u);
    }

    // The tool starts only if cd succeeds, and relative names then resolve in the scratch folder.
    // The arguments go to the shell unquoted so that it splits them; a name with spaces would need
    // its own quotes.
    ProcessRun in_dir(const std::string& arguments) const {
        return run_shell("cd " + quoted(dir_.string()) + " && " + quoted(VEK_TOOL) + " " +
                         arguments);
    }

    // Each line must be one JSON object: parse and as_object throw on anything else. A file that
    // cannot be opened gives an empty vector, so callers check the size.
    std::vector<boost::json::object> read_records(const std::string& name) const {
        std::ifstream in(dir_ / name);
        std::vector<boost::json::object> records;
        for (std::string line; std::getline(in, line);) {
            records.push_back(boost::json::parse(line).as_object());
        }
        return records;
    }

    // Replaces the whole file. The stream closes on return, so a replay started afterwards sees
    // the complete text.
    void write_records(const std::string& name,
                       const std::vector<boost::json::object>& records) const {
        std::ofstream out(dir_ / name);
        for (const boost::json::object& r : records) {
            out << boost::json::serialize(r) << "\n";
        }
    }

    // The records as the batches wrote them. Tests change copies, which keeps each alteration the
    // sole difference from a true run.
    std::vector<boost::json::object> records_;
};

TEST_F(Replay, AnUnalteredFileReproducesEveryRecord) {
    const ProcessRun run = in_dir("replay r.jsonl -j 3");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("reproduced 6 of 6\n"), std::string::npos) << run.out;
    EXPECT_TRUE(differing_lines(run.out).empty()) << run.out;
}

TEST_F(Replay, OneAlteredRecordIsFoundAndOnlyIt) {
    using Change = std::function<void(boost::json::object&)>;
    // field is the name that the report must give, record the position in records_ to alter.
    const struct {
        const char* field;
        std::size_t record;
        Change change;
    } cases[] = {
        {"fuel_used", 1,
         [](boost::json::object& r) { r["fuel_used"] = r["fuel_used"].as_int64() + 1; }},
        {"signature", 2,
         [](boost::json::object& r) {
             // Flipping the lowest bit catches a comparison that goes through a double, which
             // holds 53 bits. to_number is needed because Boost.JSON parses a number as int64 when
             // it fits and as uint64 above that, and as_uint64 would throw on the first.
             r["signature"] = r["signature"].to_number<std::uint64_t>() ^ 1;
         }},
        {"signature", 5,
         [](boost::json::object& r) {
             // The top bit is the other end: a comparison cut to fewer bits would miss it.
             r["signature"] = r["signature"].to_number<std::uint64_t>() ^ (1ull << 63);
         }},
        {"reports", 4, [](boost::json::object& r) { r["reports"] = r["reports"].as_int64() + 1; }},
        {"reports_sha256", 0,
         [](boost::json::object& r) { r["reports_sha256"] = std::string(64, '0'); }},
        {"outcome", 3, [](boost::json::object& r) { r["outcome"] = "not-solved"; }},
        {"file_sha256", 5, [](boost::json::object& r) { r["file_sha256"] = std::string(64, 'f'); }},
    };
    for (const auto& c : cases) {
        std::vector<boost::json::object> altered = records_;
        c.change(altered[c.record]);
        write_records("altered.jsonl", altered);
        const ProcessRun run = in_dir("replay altered.jsonl");
        EXPECT_EQ(run.status, 1) << c.field << "\n" << run.out;
        EXPECT_NE(run.out.find("reproduced 5 of 6\n"), std::string::npos) << c.field << run.out;
        const std::vector<std::string> differs = differing_lines(run.out);
        ASSERT_EQ(differs.size(), 1u) << c.field << "\n" << run.out;
        EXPECT_NE(differs[0].find(std::string(": ") + c.field + " recorded "), std::string::npos)
            << differs[0];
        // The instance named is the altered one.
        const boost::json::object& r = altered[c.record];
        // Generated records carry an index and file records do not, so the expected name has two
        // forms. The space after the number keeps "instance 1" from matching "instance 10".
        const std::string instance =
            r.contains("index")
                ? "instance " + std::to_string(r.at("index").as_int64()) + " "
                : std::string("a.cnf under seed ") + std::string(r.at("seed").as_string());
        EXPECT_EQ(differs[0].rfind("differs: " + instance, 0), 0u) << differs[0];
    }
}

TEST_F(Replay, ATimedOutRecordIsComparedByItsOutcomeAlone) {
    std::vector<boost::json::object> altered = records_;
    altered[1]["outcome"] = "timed-out";
    // Fuel and reports are made wrong as well. Just one line about the outcome may follow, which
    // shows that neither of them was compared.
    altered[1]["fuel_used"] = 1;
    altered[1]["reports"] = 0;
    write_records("timed.jsonl", altered);
    const ProcessRun run = in_dir("replay timed.jsonl");
    EXPECT_EQ(run.status, 1) << run.out;
    const std::vector<std::string> differs = differing_lines(run.out);
    ASSERT_EQ(differs.size(), 1u) << run.out;
    EXPECT_NE(differs[0].find(": outcome recorded timed-out, now solved"), std::string::npos)
        << differs[0];
    EXPECT_NE(run.out.find("1 timed-out record(s) compared by outcome alone"), std::string::npos)
        << run.out;
}

TEST_F(Replay, APluginThatIsNotTheRecordsIsRefusedWithoutPlugin) {
    ASSERT_NO_THROW(fs::copy_file(VEK_PLUGIN_PATH, dir_ / "p.so"));
    ASSERT_EQ(in_dir("batch --plugin ./p.so --seeds 0..2 --variables 30 --density 3000 -q --out "
                     "p.jsonl")
                  .status,
              0);
    // The same path now holds another plug-in.
    ASSERT_NO_THROW(
        fs::copy_file(VEK_WALK_PLUGIN_PATH, dir_ / "p.so", fs::copy_options::overwrite_existing));
    const ProcessRun refused = in_dir("replay p.jsonl");
    EXPECT_EQ(refused.status, 2) << refused.out;
    EXPECT_NE(refused.out.find("is not the file that made the record"), std::string::npos)
        << refused.out;
    // The refusal must come before any tally is printed, so that nobody takes it for a result.
    EXPECT_EQ(refused.out.find("reproduced"), std::string::npos) << refused.out;

    const ProcessRun forced = in_dir("replay p.jsonl --plugin ./p.so");
    EXPECT_EQ(forced.status, 1) << forced.out;
    EXPECT_NE(forced.out.find("every difference is listed"), std::string::npos) << forced.out;
    // One instance can have several differing fields, hence several lines. Cutting each line at "
    // (" leaves the instance's name, and the set counts it once: three names for seeds 0..2.
    std::set<std::string> instances;
    for (const std::string& line : differing_lines(forced.out)) {
        instances.insert(line.substr(0, line.find(" (")));
    }
    EXPECT_EQ(instances.size(), 3u) << forced.out;

    // --plugin naming the very file that made them: every record reproduces.
    const ProcessRun same = in_dir("replay p.jsonl --plugin " VEK_PLUGIN_PATH);
    // The records name ./p.so and this run names another path, so status 0 shows that the
    // plug-in's content counts, not where it lies.
    EXPECT_EQ(same.status, 0) << same.out;
    EXPECT_NE(same.out.find("reproduced 3 of 3\n"), std::string::npos) << same.out;
}

TEST_F(Replay, ASampleIsDrawnFromItsSeed) {
    std::vector<boost::json::object> altered = records_;
    for (boost::json::object& r : altered) {
        r["fuel_used"] = r["fuel_used"].as_int64() + 1; // every record differs
    }
    write_records("all.jsonl", altered);
    const ProcessRun first = in_dir("replay all.jsonl --sample 3 --sample-seed 5");
    // The second run has its own thread count, so the equal output below also shows that the order
    // of the lines does not depend on -j.
    const ProcessRun again = in_dir("replay all.jsonl --sample 3 --sample-seed 5 -j 1");
    EXPECT_EQ(first.status, 1);
    EXPECT_NE(first.out.find("a sample of 3 of the 6 records, drawn with seed 5"),
              std::string::npos)
        << first.out;
    // The tally is out of the sample, not out of the six records. As every record was altered,
    // three lines must follow whichever positions are drawn.
    EXPECT_NE(first.out.find("reproduced 0 of 3\n"), std::string::npos) << first.out;
    EXPECT_EQ(differing_lines(first.out).size(), 3u) << first.out;
    EXPECT_EQ(first.out, again.out);
}

TEST_F(Replay, BadInputEndsWithStatusTwo) {
    // Valid JSON that is not a result record, so the failure is about the content and not the
    // syntax.
    std::ofstream(dir_ / "none.jsonl") << "{\"not\": \"a record\"}\n";
    const struct {
        const char* what;
        std::string arguments;
        std::string says;
    } cases[] = {
        {"no such file", "replay missing.jsonl", "cannot read missing.jsonl"},
        {"no records", "replay none.jsonl", "holds no result records"},
        {"a sample of none", "replay r.jsonl --sample 0", "--sample"},
        {"no results named", "replay", "results"},
        {"a plug-in that is not there", "replay r.jsonl --plugin ./nothing.so", "nothing.so"},
    };
    for (const auto& c : cases) {
        const ProcessRun run = in_dir(c.arguments);
        EXPECT_EQ(run.status, 2) << c.what << "\n" << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << c.what << "\n" << run.out;
    }
    // An instance file that is gone.
    ASSERT_NO_THROW(fs::rename(dir_ / "a.cnf", dir_ / "moved.cnf"));
    const ProcessRun gone = in_dir("replay r.jsonl");
    // The four generated records need no file, yet one missing instance file ends the replay with
    // 2 rather than 1: it is bad input, not a difference.
    EXPECT_EQ(gone.status, 2) << gone.out;
    EXPECT_NE(gone.out.find("a.cnf under seed"), std::string::npos) << gone.out;
    EXPECT_NE(gone.out.find("the file is not there"), std::string::npos) << gone.out;
}

} // namespace
} // namespace vek::test
