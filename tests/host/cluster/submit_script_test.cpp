// vek submit --dry-run: the job script hands every user text to vek batch as exactly
// that text, even a plug-in path and a hyperparameters text made of shell syntax.
#include "tests/support/process.hpp"
#include "tests/support/shell_quote.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace vek::test {
namespace {

namespace fs = std::filesystem;

// Submits with names full of shell syntax, then runs the generated script under a real shell and
// compares the arguments that come out with those that went in.
TEST(SubmitScript, QuotesPathsAndHyperparametersThatHoldShellSyntax) {
    // The process id keeps test processes running at the same time apart. Clearing the folder
    // first matters because copy_file, called without an overwrite option, fails if its target
    // exists.
    const fs::path dir = fs::temp_directory_path() / ("vek-submit-" + std::to_string(getpid()));
    fs::remove_all(dir);
    // Spaces, both kinds of quote, a command substitution and backticks each break a different
    // careless way of quoting. An expanded touch would leave PWNED in the working directory, so
    // both shell commands first change to dir, where the check below looks.
    const fs::path weird = dir / "my \"plug\" it's $(touch PWNED) `x`";
    fs::create_directories(weird);
    const fs::path plugin = weird / "lib kelvane.so";
    fs::copy_file(VEK_PLUGIN_PATH, plugin);
    const std::string hyper = R"({"note": "it's $(touch PWNED) `x` \"q\" ; rm -rf ~"})";
    const fs::path job = dir / "job $(x)";
    const ProcessRun run =
        run_shell("cd " + quoted(dir.string()) + " && " + quoted(VEK_TOOL) +
                  " submit --dry-run --tasks 3 --dir " + quoted(job.string()) +
                  " --seeds 0..9 --variables 20 --plugin " + quoted(plugin.string()) +
                  " --hyperparameters " + quoted(hyper));
    ASSERT_EQ(run.status, 0) << run.out;
    // The exec line, run as array task 2 with printf in place of exec, prints each
    // argument that vek batch would get on a line of its own.
    const ProcessRun args =
        run_shell("cd " + quoted(dir.string()) + " && sed 's/^exec /printf \"%s\\\\n\" /' " +
                  quoted((job / "job.sbatch").string()) +
                  " | SLURM_ARRAY_TASK_ID=2 SLURM_CPUS_PER_TASK=5 bash");
    ASSERT_EQ(args.status, 0) << args.out;
    // After C++ and sed unescaping, bash sees printf "%s\n", which reuses its format for each
    // argument. Splitting on newlines gives back the argument list as long as no argument contains
    // a newline.
    std::vector<std::string> got;
    std::istringstream lines(args.out);
    for (std::string line; std::getline(lines, line);) {
        got.push_back(line);
    }
    // Order counts in this comparison. Shard 2/3 joins array task 2 with --tasks 3, and 5 jobs
    // come from SLURM_CPUS_PER_TASK. Density, fuel and timeout were not given to submit, yet the
    // script spells them out.
    const std::vector<std::string> want = {VEK_TOOL,
                                           "batch",
                                           "--shard",
                                           "2/3",
                                           "--jobs",
                                           "5",
                                           "--out",
                                           (job / "results" / "shard-2.jsonl").string(),
                                           "--quiet",
                                           "--seeds",
                                           "0..9",
                                           "--variables",
                                           "20",
                                           "--density",
                                           "4200",
                                           "--plugin",
                                           plugin.string(),
                                           "--fuel",
                                           "max",
                                           "--timeout",
                                           "0",
                                           "--hyperparameters",
                                           hyper};
    EXPECT_EQ(got, want) << args.out;
    EXPECT_FALSE(fs::exists(dir / "PWNED"));
    EXPECT_TRUE(fs::exists(job / "job.json"));
    fs::remove_all(dir);
}

// The single quotes deliver 'a b' to vek as one argument, so the refusal concerns the space inside
// the value.
TEST(SubmitScript, RefusesSbatchValuesThatWouldBreakTheScript) {
    const fs::path dir = fs::temp_directory_path() / ("vek-submit-bad-" + std::to_string(getpid()));
    const ProcessRun run =
        run_shell(quoted(VEK_TOOL) + " submit --dry-run --tasks 2 --dir " + quoted(dir.string()) +
                  " --partition 'a b' --plugin " + quoted(VEK_PLUGIN_PATH));
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.out.find("--partition 'a b' must be one word"), std::string::npos) << run.out;
    // A dry run that is accepted does write job.sbatch, as the test above relies on, so its
    // absence shows that the refusal left no script behind.
    EXPECT_FALSE(fs::exists(dir / "job.sbatch"));
    fs::remove_all(dir);
}

} // namespace
} // namespace vek::test
