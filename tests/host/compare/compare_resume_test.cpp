// A vek compare folder holds one plan: a rerun under the same plan carries on, and a rerun
// whose plug-in build or settings differ from the folder's is refused, naming what
// differs, with nothing run and nothing added to the folder's lines.
#include "tests/support/scratch_dir.hpp"
#include "tests/support/shell_quote.hpp"
#include "tests/support/vek_run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace vek::test {
namespace {

namespace fs = std::filesystem;

class CompareResume : public test::ScratchDirTest {
public:
    fs::path b() const { return dir_ / "b.so"; }
    fs::path seeds() const { return dir_ / "seeds.txt"; }
    fs::path out() const { return dir_ / "out"; }

    // kelvane against a copy of itself that a row may rebuild, on four small instances.
    ProcessRun compare(const std::string& extra) const {
        return vek("compare " VEK_PLUGIN_PATH " " + quoted(b().string()) + " --seeds @" +
                   quoted(seeds().string()) +
                   " --variables 30 --fuel 100000 -j 2 --quiet --expect-same-behaviour --out " +
                   quoted(out().string()) + " " + extra);
    }

    std::string read(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(CompareResume, RerunUnderAnotherPlanIsRefusedNamingWhatDiffers) {
    struct Row {
        const char* name;
        std::function<void(const CompareResume&)> change; // of the files, before the rerun
        std::string extra;                                // options of the rerun
        std::string named;                                // what the refusal names
    };
    const auto none = [](const CompareResume&) {};
    const Row rows[] = {
        {"B rebuilt",
         [](const CompareResume& t) {
             fs::copy_file(VEK_WALK_PLUGIN_PATH, t.b(), fs::copy_options::overwrite_existing);
         },
         "", "B's plug-in"},
        {"B's fuel", none, "--fuel-b 50000", "B's comparisons ran with a fuel budget of 100000"},
        {"A's fuel", none, "--fuel-a default", "A's comparisons ran with a fuel budget of 100000"},
        {"A's hyperparameters", none, "--hyperparameters-a '{}'", "A's hyperparameters were none"},
        {"timeout", none, "--timeout 30", "the timeout was none"},
        {"memory limit", none, "--memory-limit 1G", "the memory limit was the default"},
        {"seed file edited",
         [](const CompareResume& t) { std::ofstream(t.seeds()) << "0\n1\n2\n5\n"; }, "",
         "are not the 4 the folder compared"},
        {"more instances", none, "--density 4300", "the instances were"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(out());
        fs::copy_file(VEK_PLUGIN_PATH, b(), fs::copy_options::overwrite_existing);
        std::ofstream(seeds()) << "0\n1\n2\n3\n";
        const ProcessRun first = compare("");
        ASSERT_EQ(first.status, 0) << first.out;
        const std::string lines = read(out() / "compare.jsonl");
        const std::string summary = read(out() / "summary.json");
        row.change(*this);
        const ProcessRun rerun = compare(row.extra);
        EXPECT_EQ(rerun.status, 2) << rerun.out;
        EXPECT_NE(rerun.out.find("another plan, so nothing was run"), std::string::npos)
            << rerun.out;
        EXPECT_NE(rerun.out.find(row.named), std::string::npos) << rerun.out;
        EXPECT_NE(rerun.out.find("Give another --out directory"), std::string::npos) << rerun.out;
        EXPECT_EQ(read(out() / "compare.jsonl"), lines);
        EXPECT_EQ(read(out() / "summary.json"), summary);
    }
}

TEST_F(CompareResume, SamePlanCarriesOnAndAnEmptyFolderTakesANewPlan) {
    fs::copy_file(VEK_PLUGIN_PATH, b());
    std::ofstream(seeds()) << "0\n1\n2\n3\n";
    // A folder whose comparisons are gone holds no plan to keep.
    const ProcessRun other = compare("--fuel-b 5000");
    ASSERT_NE(other.status, 2) << other.out;
    fs::remove(out() / "compare.jsonl");
    const ProcessRun first = compare("--memory-limit 512M");
    ASSERT_EQ(first.status, 0) << first.out;
    EXPECT_NE(first.out.find("4 run now, 0 already recorded"), std::string::npos) << first.out;
    // The same plan, the memory limit typed another way, the plug-in moved: nothing reruns.
    const fs::path moved = dir_ / "moved.so";
    fs::rename(b(), moved);
    const ProcessRun rerun =
        vek("compare " VEK_PLUGIN_PATH " " + quoted(moved.string()) + " --seeds @" +
            quoted(seeds().string()) +
            " --variables 30 --fuel 100000 -j 2 --quiet --memory-limit 0.5G --out " +
            quoted(out().string()));
    EXPECT_EQ(rerun.status, 0) << rerun.out;
    EXPECT_NE(rerun.out.find("0 run now, 4 already recorded"), std::string::npos) << rerun.out;
}

TEST_F(CompareResume, MemoryLimitReachesBothSides) {
    fs::copy_file(VEK_PLUGIN_PATH, b());
    std::ofstream(seeds()) << "0\n1\n";
    // No instance fits in two kibibytes: each side's record says so.
    compare("--memory-limit 2K");
    std::ifstream in(out() / "compare.jsonl");
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        const std::size_t a = line.find("more than the memory limit of 2 KiB");
        ASSERT_NE(a, std::string::npos) << line;
        EXPECT_NE(line.find("more than the memory limit of 2 KiB", a + 1), std::string::npos)
            << line;
    }
    EXPECT_EQ(lines, 2u);
}

TEST_F(CompareResume, LinesWithoutAPlanAreRefused) {
    fs::copy_file(VEK_PLUGIN_PATH, b());
    std::ofstream(seeds()) << "0\n1\n";
    ASSERT_EQ(compare("").status, 0);
    fs::remove(out() / "plan.json");
    const ProcessRun rerun = compare("");
    EXPECT_EQ(rerun.status, 2) << rerun.out;
    EXPECT_NE(rerun.out.find("plan.json is missing"), std::string::npos) << rerun.out;
}

} // namespace
} // namespace vek::test
