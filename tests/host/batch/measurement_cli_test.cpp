// What a batch measures under, as a user runs it: an instance piped in (standard input, a
// named pipe, a process substitution) is solved and verified as its file is; more jobs
// than CPUs are warned of and recorded; --pin runs each solve on the CPU its record names;
// and kelvane's flip budget is shown, recorded and counted where it is 0.
#include "algorithms/src/satisfiability/kelvane/flip_budget.hpp"
#include "algorithms/src/satisfiability/kelvane/initial_assignment.hpp"
#include "challenges/satisfiability/generate_instance.hpp"
#include "challenges/satisfiability/seeds.hpp"
#include "host/batch/plan.hpp"
#include "host/core/known_flip_budget.hpp"
#include "host/readers/instance_io.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/process.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tests/support/vek_run.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <gtest/gtest.h>

#include <sched.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vek::test {
namespace {

namespace fs = std::filesystem;
using boost::json::object;

// Reads one JSON object per line, in file order. A blank or malformed line makes the parse throw
// and so fails the test, whereas a file that cannot be opened gives an empty vector.
std::vector<object> read_records(const fs::path& path) {
    std::vector<object> records;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        records.push_back(boost::json::parse(line).as_object());
    }
    return records;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // Moving on by one character counts overlapping matches too: "aa" occurs twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// The CPUs of the test's own affinity mask.
std::vector<int> own_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    // Process id 0 means the calling thread. If the call fails the list stays empty, which callers
    // must check before taking an element; otherwise the numbers come out in ascending order.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set)) {
                cpus.push_back(cpu);
            }
        }
    }
    return cpus;
}

// Narrows the test's affinity mask (which the vek it starts inherits) while alive.
class NarrowedMask {
public:
    explicit NarrowedMask(const std::vector<int>& cpus) {
        CPU_ZERO(&saved_);
        // The old mask is saved before anything is changed, because the destructor has nothing
        // else to restore from.
        EXPECT_EQ(sched_getaffinity(0, sizeof saved_, &saved_), 0);
        cpu_set_t set;
        CPU_ZERO(&set);
        for (const int cpu : cpus) {
            CPU_SET(cpu, &set);
        }
        EXPECT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
    }
    // Restoring on scope exit lets later tests in this process see the full mask again, also when
    // an assertion leaves the test early.
    ~NarrowedMask() { sched_setaffinity(0, sizeof saved_, &saved_); }
    // A copy would restore the mask a second time, at the end of its own life, possibly undoing a
    // narrowing made since.
    NarrowedMask(const NarrowedMask&) = delete;
    NarrowedMask& operator=(const NarrowedMask&) = delete;

private:
    // The mask as it was before construction, written back unchanged by the destructor.
    cpu_set_t saved_;
};

class MeasurementCli : public ScratchDirTest {
protected:
    // Writes a generated formula as DIMACS text. The seed index is fixed at 77, so the same size
    // gives the same formula in each run, and the stream closes on return, before a command reads
    // the file.
    void write_instance(const std::string& name, std::uint64_t variables, std::uint32_t density) {
        const satisfiability::Challenge c = satisfiability::generate_instance(
            satisfiability::seed_of_index(77), {variables, density});
        std::ofstream out(dir_ / name);
        host::write_dimacs(out, c);
    }

    // Runs shell text in the scratch folder; VEK in it names the tool.
    ProcessRun shell(const std::string& text) {
        std::string command = text;
        // The search restarts at the beginning after each replacement, so the loop ends only if
        // the tool's own path does not contain the letters VEK.
        for (std::size_t at; (at = command.find("VEK")) != std::string::npos;) {
            command.replace(at, 3, std::string(VEK_TOOL) + " ");
        }
        // A pipeline binds tighter than &&, so in "cd ... && cat f.cnf | tool" both ends of the
        // pipe run in the scratch folder.
        return run_shell("cd '" + dir_.string() + "' && " + command);
    }
};

// Solves the formula once from its file as the reference, then sends the same bytes through each
// kind of stream and compares the records seed by seed.
TEST_F(MeasurementCli, PipedInstanceIsSolvedAndVerifiedAsItsFileIs) {
    write_instance("f.cnf", 40, 4000);
    // The trailing space lets each command append its instance argument directly. The range 0..2
    // includes both ends, hence the three records expected below.
    const std::string batch =
        std::string("VEK batch --plugin ") + VEK_PLUGIN_PATH + " -q --seeds 0..2 --jobs 2 ";
    const ProcessRun reference = shell(batch + "f.cnf --out file.jsonl");
    ASSERT_EQ(reference.status, 0) << reference.out;
    // Records come in finishing order: each is found by its seed.
    std::map<std::string, object> expected;
    for (const object& r : read_records(dir_ / "file.jsonl")) {
        expected.emplace(r.at("seed").as_string(), r);
    }
    // emplace ignores a key it already holds, so a seed recorded twice would show up here as a map
    // that is too small.
    ASSERT_EQ(expected.size(), 3u);

    struct Case {
        const char* name;
        std::string command; // writes stream.jsonl
    };
    // Opening a named pipe blocks until its other end is opened, so the writer runs in the
    // background while the batch reads. Process substitution is not part of the POSIX shell
    // language, so that case calls bash explicitly.
    const Case cases[] = {
        {"standard input", "cat f.cnf | " + batch + "- --out stream.jsonl"},
        {"named pipe", "mkfifo q && { cat f.cnf > q & } && " + batch + "q --out stream.jsonl"},
        {"process substitution", "bash -c '" + batch + "<(cat f.cnf) --out stream.jsonl'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Batches append to their output file, so records from the previous case would be counted
        // again; a leftover q would make mkfifo fail.
        fs::remove(dir_ / "stream.jsonl");
        fs::remove(dir_ / "q");
        const ProcessRun run = shell(c.command);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(run.out.find("UNVERIFIED"), std::string::npos) << run.out;
        const std::vector<object> records = read_records(dir_ / "stream.jsonl");
        ASSERT_EQ(records.size(), expected.size());
        for (const object& r : records) {
            const std::string seed(r.at("seed").as_string());
            SCOPED_TRACE(seed);
            // Checked before the lookups below, since at() on a missing seed would throw and hide
            // which seed was wrong.
            ASSERT_TRUE(expected.contains(seed));
            EXPECT_TRUE(r.at("verified").as_bool());
            EXPECT_FALSE(r.contains("error")) << r.at("error");
            // The same formula under the same seed: the same run, step for step.
            for (const char* key :
                 {"outcome", "variables", "clauses", "fuel_used", "signature", "reports"}) {
                EXPECT_EQ(r.at(key), expected.at(seed).at(key)) << key;
            }
        }
    }
}

// Feeds a batch of two seeds an input that cannot be read as a formula and expects one error
// record for each seed, not an aborted batch.
TEST_F(MeasurementCli, PipedInstanceThatCannotBeReadIsAnInputErrorOfItsOwn) {
    struct Case {
        const char* name;
        const char* input;
        const char* says;
        const char* outcome;
        const char* options;
    };
    // The says text must occur in each record's error. The command true writes nothing, so the
    // pipe closes at once and gives an empty input. The case that never ends sleeps 3 s against a
    // limit of 0.5 s, a margin wide enough for a slow machine.
    const Case cases[] = {
        {"malformed", "printf 'p cnf 2 1\\n1 x 0\\n'", "standard input", "failed", ""},
        {"empty", "true", "standard input", "failed", ""},
        {"binary", "printf '\\001\\002\\003\\004'", "not a DIMACS file", "failed", ""},
        // The writer keeps the pipe open far beyond the limit: the solves time out, as
        // a child waiting for it would have.
        {"never ends", "{ printf 'p cnf 2 1\\n'; sleep 3; }",
         "was not read within the time limit of 0.5 s", "timed-out", "--timeout 0.5"},
        // Read in the parent under the solves' memory limit, as a child would have been:
        // refused at its header, not after its clauses filled the parent.
        {"beyond the memory limit", "printf 'p cnf 10 100000000\\n1 0\\n'",
         "more than the memory limit of 64 MiB (raise --memory-limit", "failed",
         "--memory-limit 64M"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir_ / "bad.jsonl");
        // -q: no progress tick, so a batch with nothing to start must still end.
        const ProcessRun run =
            shell(std::string(c.input) + " | VEK batch --plugin " + VEK_PLUGIN_PATH +
                  " -q --seeds 0..1 " + c.options + " - --out bad.jsonl");
        // The batch itself succeeds although each instance fails: the failure is told in the
        // records, not in the exit status.
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(run.out.find("UNVERIFIED"), std::string::npos) << run.out;
        const std::vector<object> records = read_records(dir_ / "bad.jsonl");
        // Seeds 0 and 1 share the one stream, which can be read only once, yet both must carry its
        // error.
        ASSERT_EQ(records.size(), 2u);
        for (const object& r : records) {
            EXPECT_EQ(r.at("outcome").as_string(), c.outcome);
            // With no reports there is no claim to contradict, so the record counts as verified
            // even though the solve failed or timed out.
            EXPECT_TRUE(r.at("verified").as_bool());
            EXPECT_EQ(r.at("reports").as_int64(), 0);
            ASSERT_TRUE(r.contains("error"));
            EXPECT_NE(std::string(r.at("error").as_string()).find(c.says), std::string::npos)
                << r.at("error");
        }
    }
}

// Narrows the mask to one CPU, so that three jobs are too many and one job fits on whatever
// machine the test runs.
TEST_F(MeasurementCli, MoreJobsThanCpusAreWarnedOnceAndRecorded) {
    const std::vector<int> cpus = own_cpus();
    ASSERT_FALSE(cpus.empty());
    const std::string warning = "vek: warning: --jobs 3 runs more solves at once than the 1 CPU";
    struct Case {
        const char* jobs;
        std::size_t warnings;
    };
    // Seeds 0..3 make four solves, more than the jobs in either case, so a warning printed per
    // solve would be counted four times instead of once.
    for (const Case c : {Case{"3", 1}, Case{"1", 0}}) {
        SCOPED_TRACE(c.jobs);
        const std::string out = std::string("j") + c.jobs + ".jsonl";
        ProcessRun run;
        {
            // The mask is narrowed only while vek runs; the child process inherits it at its
            // start, and run outlives the scope for the checks.
            const NarrowedMask one({cpus.front()});
            run = run_vek(dir_, {"batch", "--plugin", VEK_PLUGIN_PATH, "--variables", "20",
                                 "--seeds", "0..3", "--jobs", c.jobs, "--out", out});
        }
        ASSERT_EQ(run.status, 0) << run.err;
        // The short prefix also counts warnings with other numbers, so a second, differently
        // worded one is caught; the next check fixes the exact job and CPU counts.
        EXPECT_EQ(occurrences(run.err, "vek: warning: --jobs"), c.warnings) << run.err;
        EXPECT_EQ(occurrences(run.err, warning), c.warnings) << run.err;
        // The warning belongs to standard error, so that standard output stays usable as the
        // result.
        EXPECT_EQ(run.out.find("warning"), std::string::npos) << run.out;
        const std::vector<object> records = read_records(dir_ / out);
        ASSERT_EQ(records.size(), 4u);
        for (const object& r : records) {
            EXPECT_EQ(r.at("jobs").as_int64(), std::stoll(c.jobs));
            // One CPU is recorded because the batch counts those in its inherited mask, not those
            // of the machine.
            EXPECT_EQ(r.at("cpus").as_int64(), 1);
            EXPECT_FALSE(r.contains("cpu")); // not pinned
        }
    }
}

// Runs the same batch with and without --pin on two CPUs. The plug-in returns the affinity it
// finds as its error text, so each record holds both the CPU vek claims and the one the solve saw.
TEST_F(MeasurementCli, PinnedSolvesRunOnTheOneCpuTheirRecordsName) {
    const std::vector<int> cpus = own_cpus();
    // With a single CPU, pinned and unpinned solves would report the same mask and the comparison
    // would show nothing.
    if (cpus.size() < 2) {
        GTEST_SKIP() << "needs two CPUs in the affinity mask";
    }
    // The last two, so that CPU numbers are not simply positions from 0.
    const std::vector<int> two = {cpus[cpus.size() - 2], cpus.back()};
    ProcessRun pinned, free;
    {
        // Both runs happen under the same mask, so the --pin option is the only intended
        // difference between their records.
        const NarrowedMask mask(two);
        const std::vector<std::string> batch = {"batch",   "--plugin",    VEK_AFFINITY_PLUGIN_PATH,
                                                "-q",      "--variables", "10",
                                                "--seeds", "0..5",        "--jobs",
                                                "2"};
        std::vector<std::string> with_pin = batch;
        with_pin.insert(with_pin.end(), {"--pin", "--out", "pinned.jsonl"});
        std::vector<std::string> without = batch;
        without.insert(without.end(), {"--out", "free.jsonl"});
        pinned = run_vek(dir_, with_pin);
        free = run_vek(dir_, without);
    }
    ASSERT_EQ(pinned.status, 0) << pinned.err;
    ASSERT_EQ(free.status, 0) << free.err;
    std::set<std::int64_t> used;
    for (const object& r : read_records(dir_ / "pinned.jsonl")) {
        SCOPED_TRACE(r.at("index").as_int64());
        ASSERT_TRUE(r.contains("cpu"));
        const std::int64_t cpu = r.at("cpu").as_int64();
        used.insert(cpu);
        // What the solve itself found it may run on: that CPU alone.
        EXPECT_EQ(r.at("error").as_string(), "affinity: " + std::to_string(cpu));
        // The first two start together, each on a CPU of its own.
        const std::int64_t index = r.at("index").as_int64();
        // Index 0 must get the lower CPU and index 1 the higher. Which CPU a later solve gets
        // depends on which one finishes first, so those are checked only against their own record.
        if (index < 2) {
            EXPECT_EQ(cpu, two[static_cast<std::size_t>(index)]);
        }
    }
    // Equality of the sets shows both that neither CPU stayed idle and that no solve was placed
    // outside the mask.
    EXPECT_EQ(used, (std::set<std::int64_t>{two[0], two[1]}));
    for (const object& r : read_records(dir_ / "free.jsonl")) {
        EXPECT_FALSE(r.contains("cpu"));
        // Unpinned solves keep the whole inherited mask in ascending order: with CPUs 6 and 7 the
        // text is "affinity: 6,7".
        EXPECT_EQ(r.at("error").as_string(),
                  "affinity: " + std::to_string(two[0]) + "," + std::to_string(two[1]));
    }
}

TEST(KnownFlipBudget, IsTheSolversOwnAndZeroFromTheSizesWhereTheSearchStops) {
    // The expected value comes from kelvane's own functions, called as ratio first and then
    // budget, so a copy of the formula in the host that drifts from the solver fails here.
    const auto solver = [](std::uint64_t variables, std::uint64_t clauses) {
        return kelvane::max_flips(kelvane::clause_ratio(clauses, variables), variables);
    };
    const auto clauses = [](std::uint64_t variables, std::uint32_t density) {
        return satisfiability::clause_count({variables, density});
    };
    struct Case {
        std::uint64_t variables;
        std::uint32_t density;
        bool zero;
    };
    // The neighbouring sizes pin the exact edge: at density 4200 the budget is still positive for
    // 1,063,829 variables and 0 for one more; at 2000 the edge lies between 1,999,999 and
    // 2,000,000.
    const Case cases[] = {
        {100, 4200, false},       {1'063'829, 4200, false}, {1'063'830, 4200, true},
        {1'066'099, 4200, true},  {1'999'999, 2000, false}, {2'000'000, 2000, true},
        {10'000'000, 2000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.variables) + " at " + std::to_string(c.density));
        const std::uint64_t m = clauses(c.variables, c.density);
        // The budget must be recognised from the file name both with and without a folder before
        // it, and with a suffix after kelvane.
        for (const char* name : {"/opt/vek/lib/libkelvane.so", "libkelvane_plain.so"}) {
            const std::optional<std::uint64_t> budget =
                host::known_flip_budget(name, c.variables, m);
            ASSERT_TRUE(budget.has_value()) << name;
            EXPECT_EQ(*budget, solver(c.variables, m));
            // Agreement with the solver alone would still hold if both moved together, so the
            // table fixes where zero begins.
            EXPECT_EQ(*budget == 0, c.zero) << *budget;
        }
    }
    // Another plug-in's budget is not known, nor one of an instance without variables.
    EXPECT_FALSE(host::known_flip_budget("/opt/librandom_walk.so", 100, 420));
    // The name must end as a library name does; containing libkelvane.so is not enough.
    EXPECT_FALSE(host::known_flip_budget("/opt/libkelvane.so.bak", 100, 420));
    // Without variables the clause ratio has a zero divisor, so even the known plug-in gives no
    // value instead of a number.
    EXPECT_FALSE(host::known_flip_budget("/opt/libkelvane.so", 0, 0));
}

// Follows a zero budget through each place a user meets it: the solve output, the batch summary,
// the records and the CSV table. A small instance and another plug-in serve as the contrasts.
TEST_F(MeasurementCli, ZeroFlipBudgetIsShownBySolveAndCountedByBatches) {
    // At this size kelvane sets up and takes no step; fuel 1 ends each solve at once.
    const ProcessRun big = run_vek(dir_, {"solve", "--plugin", VEK_PLUGIN_PATH, "--variables",
                                          "1063830", "--density", "4200", "--fuel", "1"});
    EXPECT_NE(big.out.find("flip budget 0: the search does not run at this size"),
              std::string::npos)
        << big.out;
    const ProcessRun small = run_vek(dir_, {"solve", "--plugin", VEK_PLUGIN_PATH, "--variables",
                                            "100", "--density", "4200", "--fuel", "1"});
    // The expected number is computed, not written out, so the check follows the budget if
    // kelvane's formula changes. Dereferencing relies on the plug-in path being one whose budget
    // is known.
    const std::uint64_t budget =
        *host::known_flip_budget(VEK_PLUGIN_PATH, 100, satisfiability::clause_count({100, 4200}));
    EXPECT_NE(small.out.find("flip budget " + std::to_string(budget) + " search steps at most"),
              std::string::npos)
        << small.out;

    const ProcessRun batch = run_vek(
        dir_, {"batch", "--plugin", VEK_PLUGIN_PATH, "-q", "--variables", "1063830", "--density",
               "4200", "--seeds", "0..1", "--jobs", "2", "--fuel", "1", "--out", "z.jsonl"});
    ASSERT_EQ(batch.status, 0) << batch.err;
    // The count is 2 because both seeds, 0 and 1, have the same size and so the same zero budget.
    EXPECT_NE(batch.out.find("no search                 2  (flip budget 0: the search does not "
                             "run at this size)"),
              std::string::npos)
        << batch.out;
    for (const object& r : read_records(dir_ / "z.jsonl")) {
        EXPECT_EQ(r.at("flip_budget").as_int64(), 0);
    }
    const ProcessRun csv = run_vek(dir_, {"summarize", "z.jsonl", "--format", "csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::string header = csv.out.substr(0, csv.out.find('\n'));
    // Skips the header and its newline, so the text starts at the first data row.
    const std::string row = csv.out.substr(header.size() + 1);
    // The column's index is the number of commas before its name: in "a,b,zero_flip_budget" it is
    // 2.
    std::size_t column = 0;
    for (std::size_t at = 0; at < header.find("zero_flip_budget"); ++at) {
        column += header[at] == ',' ? 1 : 0;
    }
    ASSERT_NE(header.find("zero_flip_budget"), std::string::npos) << header;
    std::size_t start = 0;
    // Each pass moves start past one comma, so index 2 lands on the third field. This holds as
    // long as no earlier field contains a comma of its own.
    for (std::size_t k = 0; k < column; ++k) {
        start = row.find(',', start) + 1;
    }
    // The field ends at a comma or, if it is the last of the row, at the newline. Its 2 matches
    // the batch summary above.
    EXPECT_EQ(row.substr(start, row.find_first_of(",\n", start) - start), "2") << csv.out;

    // A plug-in whose budget vek does not know: no budget recorded, no such count.
    const ProcessRun other =
        run_vek(dir_, {"batch", "--plugin", VEK_NOISY_PLUGIN_PATH, "-q", "--variables", "20",
                       "--seeds", "0..1", "--out", "other.jsonl"});
    ASSERT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(other.out.find("no search"), std::string::npos) << other.out;
    for (const object& r : read_records(dir_ / "other.jsonl")) {
        EXPECT_FALSE(r.contains("flip_budget"));
    }
}

} // namespace
} // namespace vek::test
