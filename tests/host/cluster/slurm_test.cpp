// vek submit, status, submit --resume and summarize DIR against a running single-node
// Slurm (tools/slurm-local run starts it around this test and always stops it).
#include "tests/support/process.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tests/support/shell_quote.hpp"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace vek::test {
namespace {

namespace fs = std::filesystem;

// Only the program's path is quoted here. The arguments reach the shell as they are, so callers
// must quote each path they put in.
ProcessRun vek(const std::string& arguments) {
    return run_shell(quoted(VEK_BINARY) + " " + arguments);
}

// The scratch folder dir_ doubles as the job folder: submit gets it as --dir, and the helpers read
// the shard files and the summary back from it.
class SlurmTest : public test::ScratchDirTest {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once, so neither the base class's SetUp nor the test
        // body runs without a cluster.
        if (std::getenv("SLURM_CONF") == nullptr) {
            GTEST_SKIP() << "SLURM_CONF is not set: run this test through tools/slurm-local run";
        }
        ScratchDirTest::SetUp();
    }

    // Waits (at most two minutes) until `done` holds.
    template <class Done>
    bool wait_until(Done done) {
        // The condition is tried before the first sleep, so one that already holds costs no delay.
        // 1200 pauses of 100 ms make 120 s, and the time spent inside done comes on top.
        for (int i = 0; i < 1200; ++i) {
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // Every record of every shard file by identity (seed or file), with how often each
    // identity appears and whether all were verified.
    std::map<std::string, int> identities(bool& all_verified) const {
        // Without any record all_verified stays true, so callers must check the number of
        // identities as well.
        std::map<std::string, int> seen;
        all_verified = true;
        for (const auto& e : fs::directory_iterator(dir_ / "results")) {
            std::ifstream in(e.path());
            std::string line;
            while (std::getline(in, line)) {
                // Each line must be one whole JSON object with a seed. A half-written line makes
                // parse throw, so call this only once no task is writing any more.
                const auto v = boost::json::parse(line).as_object();
                ++seen[std::string(v.at("seed").as_string())];
                all_verified = all_verified && v.at("verified").as_bool();
            }
        }
        return seen;
    }

    std::int64_t summarized_instances() const {
        const ProcessRun run = vek("summarize --format json " + quoted(dir_.string()));
        // An ASSERT needs a function that returns void, so this one can only use EXPECT.
        EXPECT_EQ(run.status, 0) << run.out;
        // Parsing starts at the first bracket, which skips any text printed ahead of the JSON
        // array.
        const auto v = boost::json::parse(run.out.substr(run.out.find('[')));
        std::int64_t n = 0;
        for (const auto& family : v.as_array()) {
            // Each element counts the instances of one family, so the total does not depend on how
            // the records are grouped.
            n += family.as_object().at("instances").to_number<std::int64_t>();
        }
        return n;
    }
};

TEST_F(SlurmTest, FourTasksRecordEveryInstanceOnceAndStatusSaysComplete) {
    const ProcessRun submit =
        vek("submit --tasks 4 --dir " + quoted(dir_.string()) +
            " --seeds 0..79 --variables 40 --density 4000 --plugin " + quoted(VEK_PLUGIN_PATH));
    ASSERT_EQ(submit.status, 0) << submit.out;
    EXPECT_NE(submit.out.find("submitted job"), std::string::npos) << submit.out;
    EXPECT_NE(submit.out.find("vek status"), std::string::npos);
    EXPECT_NE(submit.out.find("vek summarize"), std::string::npos);

    // Declared outside the lambda so that a timeout can print the last status output.
    ProcessRun status;
    ASSERT_TRUE(wait_until([&] {
        return (status = vek("status " + quoted(dir_.string()))).status == 0;
    })) << status.out;
    EXPECT_NE(status.out.find("80/80 instances recorded"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("4 complete, 0 running, 0 pending, 0 failed"), std::string::npos)
        << status.out;
    bool verified = false;
    const auto seen = identities(verified);
    // 80 distinct seeds, each counted once below, together show that no instance was lost and none
    // was recorded by two shards.
    EXPECT_EQ(seen.size(), 80u);
    EXPECT_TRUE(verified);
    for (const auto& [seed, count] : seen) {
        EXPECT_EQ(count, 1) << seed;
    }
    EXPECT_EQ(summarized_instances(), 80);
    // The same folder refuses a second batch.
    const ProcessRun again =
        vek("submit --tasks 2 --dir " + quoted(dir_.string()) +
            " --seeds 0..9 --variables 40 --plugin " + quoted(VEK_PLUGIN_PATH));
    EXPECT_EQ(again.status, 2);
    EXPECT_NE(again.out.find("already holds the job file"), std::string::npos) << again.out;
}

// Task 2 is cancelled after its first output, status must report the gap, and a resume must fill
// it without repeating what was already recorded.
TEST_F(SlurmTest, CancelledTaskIsIncompleteUntilResumeCompletesIt) {
    // Instances that run out of a billion fuel units take most of a second each, so the
    // cancel lands while task 2 is under way.
    const ProcessRun submit = vek("submit --tasks 2 --dir " + quoted(dir_.string()) +
                                  " --seeds 0..23 --variables 3000 --density 4200 --fuel "
                                  "1000000000 --plugin " +
                                  quoted(VEK_PLUGIN_PATH));
    ASSERT_EQ(submit.status, 0) << submit.out;
    // Cuts the job id out of the message: from "job 17: ..." the first step leaves "17: ..." and
    // the second "17".
    const std::string job = submit.out.substr(submit.out.find("job ") + 4);
    const std::string id = job.substr(0, job.find(':'));
    const fs::path shard2 = dir_ / "results" / "shard-2.jsonl";
    // Waiting for a non-empty shard file means the cancel hits a task that has begun to record.
    // The exists check comes first because file_size throws for a missing file.
    ASSERT_TRUE(wait_until([&] { return fs::exists(shard2) && fs::file_size(shard2) > 0; }));
    // The suffix _2 picks a single task of the job array, so task 1 runs on to completion.
    const ProcessRun cancel = run_shell("scancel " + id + "_2");
    ASSERT_EQ(cancel.status, 0) << cancel.out;

    ProcessRun status;
    ASSERT_TRUE(wait_until([&] {
        status = vek("status " + quoted(dir_.string()));
        // This waits for the text, not for exit status 0, since a job with a failed task is
        // expected to exit with 1.
        return status.out.find("1 complete, 0 running, 0 pending, 1 failed") != std::string::npos;
    })) << status.out;
    EXPECT_EQ(status.status, 1);
    EXPECT_NE(status.out.find("CANCELLED"), std::string::npos) << status.out;

    const ProcessRun resume = vek("submit --resume " + quoted(dir_.string()));
    ASSERT_EQ(resume.status, 0) << resume.out;
    EXPECT_NE(resume.out.find("1 task(s)"), std::string::npos) << resume.out;
    ASSERT_TRUE(wait_until([&] {
        return (status = vek("status " + quoted(dir_.string()))).status == 0;
    })) << status.out;
    bool verified = false;
    const auto seen = identities(verified);
    EXPECT_EQ(seen.size(), 24u);
    EXPECT_TRUE(verified);
    for (const auto& [seed, count] : seen) {
        // A count of 2 would mean that the resumed task solved a seed again that it had recorded
        // before the cancel.
        EXPECT_EQ(count, 1) << seed;
    }
    EXPECT_EQ(summarized_instances(), 24);
    // Nothing is left to resubmit.
    const ProcessRun nothing = vek("submit --resume " + quoted(dir_.string()));
    EXPECT_EQ(nothing.status, 0);
    EXPECT_NE(nothing.out.find("nothing to resubmit"), std::string::npos) << nothing.out;
}

} // namespace
} // namespace vek::test
