// vek submit keeps its whole plan in the job folder, and --resume carries on only that
// plan: every limit reaches the tasks, a seed file is fixed at submit, an option or a job
// file that differs from what was submitted is refused, two resumes at once submit one
// array, and a record cut short in a shard is dropped so that its task runs once more.
// sbatch, squeue and sacct are small stand-ins on PATH: sbatch logs each array it is
// given, squeue says each logged task is pending.
#include "tests/support/scratch_dir.hpp"
#include "tests/support/shell_quote.hpp"
#include "tests/support/vek_run.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace vek::test {
namespace {

namespace fs = std::filesystem;

class SubmitResume : public test::ScratchDirTest {
protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        fs::create_directories(dir_ / "bin");
        // A stand-in sbatch: logs "ID ARRAY" and prints the id; slow enough that two
        // resumes started together overlap.
        write_program("sbatch", R"(log="$(dirname "$0")/sbatch.log"
array=""
for a in "$@"; do case "$a" in --array=*) array="${a#--array=}";; esac; done
sleep 0.5
id=$((1000 + $(wc -l < "$log" 2>/dev/null || echo 0)))
echo "$id $array" >> "$log"
echo "$id"
)");
        write_program("squeue", R"(log="$(dirname "$0")/sbatch.log"
[ -f "$log" ] || exit 0
while read -r id array; do
  for part in $(echo "$array" | tr ',' ' '); do
    first=${part%-*}; last=${part#*-}
    for i in $(seq "$first" "$last"); do echo "$id|$i|PENDING"; done
  done
done < "$log"
)");
        write_program("sacct", "exit 0\n");
        fs::copy_file(VEK_PLUGIN_PATH, plugin());
        std::ofstream(seeds()) << "0\n1\n# a comment\n2\n3\n";
    }

public:
    void write_program(const std::string& name, const std::string& body) const {
        const fs::path path = dir_ / "bin" / name;
        std::ofstream(path) << "#!/bin/bash\n" << body;
        fs::permissions(path, fs::perms::owner_all);
    }

    fs::path job() const { return dir_ / "job"; }
    fs::path plugin() const { return dir_ / "plugin.so"; }
    fs::path seeds() const { return dir_ / "seeds.txt"; }

    // vek with the stand-ins first on PATH.
    ProcessRun slurm_vek(const std::string& arguments) const {
        return vek(arguments, "PATH=" + quoted((dir_ / "bin").string()) + ":\"$PATH\"");
    }

    ProcessRun submit(const std::string& extra = "") const {
        return slurm_vek("submit --dry-run --tasks 2 --dir " + quoted(job().string()) +
                         " --seeds @" + quoted(seeds().string()) +
                         " --variables 30 --fuel 2000000 --plugin " + quoted(plugin().string()) +
                         " " + extra);
    }

    ProcessRun resume(const std::string& extra = "") const {
        return slurm_vek("submit --resume " + quoted(job().string()) + " " + extra);
    }

    // Runs array task `task` of the job here, as the cluster would.
    ProcessRun run_task(int task) const {
        return run_shell("SLURM_ARRAY_TASK_ID=" + std::to_string(task) + " bash " +
                         quoted((job() / "job.sbatch").string()) + " 2>&1");
    }

    std::string read(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::vector<std::string> lines(const fs::path& path) const {
        std::vector<std::string> out;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            out.push_back(line);
        }
        return out;
    }

    boost::json::object job_json() const {
        return boost::json::parse(read(job() / "job.json")).as_object();
    }

    void edit_job_json(const std::function<void(boost::json::object&)>& edit) const {
        boost::json::object o = job_json();
        edit(o);
        std::ofstream(job() / "job.json", std::ios::trunc) << boost::json::serialize(o);
    }
};

TEST_F(SubmitResume, MemoryLimitReachesEveryTaskAndJobJson) {
    ASSERT_EQ(submit("--memory-limit 2K").status, 0);
    EXPECT_NE(read(job() / "job.sbatch").find("'--memory-limit' '2K'"), std::string::npos);
    EXPECT_EQ(job_json().at("batch").at("memory_limit").as_string(), "2K");
    // No instance fits in two kibibytes: the task's records show that it ran under them.
    const ProcessRun task = run_task(1);
    const std::vector<std::string> records = lines(job() / "results" / "shard-1.jsonl");
    ASSERT_EQ(records.size(), 2u) << task.out;
    for (const std::string& r : records) {
        EXPECT_NE(r.find("more than the memory limit of 2 KiB"), std::string::npos) << r;
    }
}

TEST_F(SubmitResume, SeedFileIsFixedAtSubmit) {
    ASSERT_EQ(submit().status, 0);
    EXPECT_EQ(job_json().at("batch").at("fixed_seeds").as_array().size(), 4u);
    std::ofstream(seeds(), std::ios::trunc) << "7\n8\n9\n10\n11\n12\n";
    const ProcessRun status = slurm_vek("status " + quoted(job().string()));
    EXPECT_NE(status.out.find("0/4 instances recorded"), std::string::npos) << status.out;
    ASSERT_EQ(run_task(1).status, 0);
    ASSERT_EQ(run_task(2).status, 0);
    std::vector<std::string> indices;
    for (int t = 1; t <= 2; ++t) {
        for (const std::string& r :
             lines(job() / "results" / ("shard-" + std::to_string(t) + ".jsonl"))) {
            indices.push_back(boost::json::serialize(boost::json::parse(r).at("index")));
        }
    }
    std::sort(indices.begin(), indices.end());
    EXPECT_EQ(indices, (std::vector<std::string>{"0", "1", "2", "3"}));
}

TEST_F(SubmitResume, ResumeOfAnotherPlanIsRefusedNamingWhatDiffers) {
    struct Row {
        const char* name;
        std::function<void(const SubmitResume&)> change;
        std::string options;
        std::string named;
    };
    const auto none = [](const SubmitResume&) {};
    const Row rows[] = {
        {"another memory limit", none, "--memory-limit 128M",
         "--memory-limit is '64M', not '128M'"},
        {"a memory limit where none was given", none, "--fuel 5", "--fuel is '2000000', not '5'"},
        {"another timeout", none, "--timeout 9", "--timeout is '0', not '9'"},
        {"other hyperparameters", none, "--hyperparameters '{}'",
         "--hyperparameters is not given, not '{}'"},
        {"other seeds", none, "--seeds 0..9", "--seeds is '@"},
        {"another vek version",
         [](const SubmitResume& t) {
             t.edit_job_json([](boost::json::object& o) { o["vek_version"] = "0.0.1"; });
         },
         "", "written by vek 0.0.1"},
        {"an unknown job file format",
         [](const SubmitResume& t) {
             t.edit_job_json([](boost::json::object& o) { o["format"] = 99; });
         },
         "", "a job file of format 99"},
        {"a job file before formats",
         [](const SubmitResume& t) {
             t.edit_job_json([](boost::json::object& o) { o.erase("format"); });
         },
         "", "(job file format 1)"},
        {"the plug-in rebuilt",
         [](const SubmitResume& t) {
             fs::copy_file(VEK_WALK_PLUGIN_PATH, t.plugin(), fs::copy_options::overwrite_existing);
         },
         "", "has changed since the batch was submitted"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(job());
        fs::remove(dir_ / "bin" / "sbatch.log");
        fs::copy_file(VEK_PLUGIN_PATH, plugin(), fs::copy_options::overwrite_existing);
        ASSERT_EQ(submit("--memory-limit 64M").status, 0);
        row.change(*this);
        const ProcessRun run = resume(row.options);
        EXPECT_EQ(run.status, 2) << run.out;
        EXPECT_NE(run.out.find(row.named), std::string::npos) << run.out;
        EXPECT_FALSE(fs::exists(dir_ / "bin" / "sbatch.log")) << "submitted: " << run.out;
    }
    // The job's own values may be given again.
    fs::remove_all(job());
    fs::copy_file(VEK_PLUGIN_PATH, plugin(), fs::copy_options::overwrite_existing);
    ASSERT_EQ(submit("--memory-limit 64M").status, 0);
    const ProcessRun same = resume("--memory-limit 64M --fuel 2000000 --dry-run");
    EXPECT_EQ(same.status, 0) << same.out;
    EXPECT_NE(same.out.find("would resubmit --array=1-2"), std::string::npos) << same.out;
}

TEST_F(SubmitResume, TwoResumesAtOnceSubmitOneArray) {
    ASSERT_EQ(submit().status, 0);
    const std::string command = "PATH=" + quoted((dir_ / "bin").string()) + ":\"$PATH\" " +
                                std::string(VEK_TOOL) + " submit --resume " +
                                quoted(job().string());
    const ProcessRun both =
        run_shell("(" + command + " > " + quoted((dir_ / "one").string()) + " 2>&1 & " + command +
                  " > " + quoted((dir_ / "two").string()) + " 2>&1 & wait)");
    ASSERT_EQ(both.status, 0);
    EXPECT_EQ(lines(dir_ / "bin" / "sbatch.log"), (std::vector<std::string>{"1000 1-2"}))
        << read(dir_ / "one") << read(dir_ / "two");
    EXPECT_NE((read(dir_ / "one") + read(dir_ / "two")).find("nothing to resubmit"),
              std::string::npos);
    EXPECT_EQ(job_json().at("submissions").as_array().size(), 1u);
}

TEST_F(SubmitResume, RecordCutShortInAShardIsDroppedAndItsTaskRunsOnce) {
    ASSERT_EQ(submit().status, 0);
    ASSERT_EQ(run_task(1).status, 0);
    const fs::path shard = job() / "results" / "shard-1.jsonl";
    std::vector<std::string> records = lines(shard);
    ASSERT_EQ(records.size(), 2u);
    // The first record cut short, its line ended, before the second.
    std::ofstream(shard, std::ios::trunc) << records[0].substr(0, 60) << "\n" << records[1] << "\n";
    const ProcessRun first = resume();
    EXPECT_EQ(first.status, 0) << first.out;
    EXPECT_NE(first.out.find("dropped 1 record(s) cut short"), std::string::npos) << first.out;
    EXPECT_EQ(lines(shard), (std::vector<std::string>{records[1]}));
    // The resubmitted task carries on and completes its shard.
    const ProcessRun again = run_task(1);
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_NE(again.out.find("1 run now, 1 already recorded"), std::string::npos) << again.out;
    EXPECT_EQ(lines(shard).size(), 2u);

    // A line that is no record at all holds its task back, named, instead of submitting
    // it to be refused again and again.
    std::ofstream(job() / "results" / "shard-2.jsonl") << "not a record\n";
    fs::remove(dir_ / "bin" / "sbatch.log");
    edit_job_json([](boost::json::object& o) { o["submissions"] = boost::json::array(); });
    const ProcessRun held = resume();
    EXPECT_EQ(held.status, 2) << held.out;
    EXPECT_NE(held.out.find("not resubmitted: task 2: line 1 of"), std::string::npos) << held.out;
    EXPECT_FALSE(fs::exists(dir_ / "bin" / "sbatch.log")) << held.out;
}

} // namespace
} // namespace vek::test
