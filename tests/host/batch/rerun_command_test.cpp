// The rerun command of each kind of record, the --seeds text of a set of seeds, and the
// batch lines that rebuild a family from its records.
#include "challenges/satisfiability/seeds.hpp"
#include "host/batch/plan.hpp"
#include "host/batch/rerun_command.hpp"
#include "host/readers/instance_io.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vek::host {
namespace {

// Seeds are held in records as hex text, so the tests build them from an index the same way
// throughout; the command has to turn that text back into the index, as in "--seed 7".
std::string hex_of_index(std::uint64_t index) {
    return satisfiability::seed_hex(satisfiability::seed_of_index(index));
}

// The three settings at the end are assigned an empty inner optional, which means known to be
// none. That differs from a setting never assigned, which is unknown: here the command says
// "--memory-limit none", while a record without the assignment gets no such option.
ResultRecord generated(std::uint64_t index) {
    ResultRecord r;
    r.index = index;
    r.seed = hex_of_index(index);
    r.variables = 30;
    r.density = 3000;
    r.plugin = "/p/libkelvane.so";
    r.fuel_budget = 1000;
    r.hyperparameters = std::optional<std::string>();
    r.timeout_seconds = std::optional<double>();
    r.memory_limit_bytes = std::optional<std::uint64_t>();
    return r;
}

// Starts from the generated record and takes away what identifies a generated instance, leaving
// the path. Without a seed index the file runs under its own seed and the command names none; with
// one, seed_given marks the seed as chosen and it must appear.
ResultRecord file(const std::string& path, std::optional<std::uint64_t> seed_index) {
    ResultRecord r = generated(0);
    r.index.reset();
    r.density.reset();
    r.seed.reset();
    r.file = path;
    if (seed_index) {
        r.seed = hex_of_index(*seed_index);
        r.seed_given = true;
    }
    return r;
}

// One record and the exact command line expected for it; what is printed when the comparison
// fails.
struct RerunCase {
    const char* what;
    ResultRecord record;
    std::string command;
};

std::vector<RerunCase> rerun_cases() {
    std::vector<RerunCase> cases;
    cases.push_back({"generated", generated(7),
                     "vek solve --plugin /p/libkelvane.so --fuel 1000 --memory-limit none --seed 7 "
                     "--variables 30 --density 3000"});
    cases.push_back({"file under its own seed", file("a.cnf", std::nullopt),
                     "vek solve --plugin /p/libkelvane.so --fuel 1000 --memory-limit none a.cnf"});
    cases.push_back(
        {"file under a chosen seed", file("a.cnf", 199),
         "vek solve --plugin /p/libkelvane.so --fuel 1000 --memory-limit none --seed 199 a.cnf"});
    // Only seeds that stand for an index can be shortened to a number. This one has its last byte
    // set, so the command must carry all 64 hex digits.
    ResultRecord hex_seed = file("a.cnf", std::nullopt);
    hex_seed.seed = std::string(63, '0') + "1"; // byte 31: not an index
    hex_seed.seed_given = true;
    cases.push_back({"file under a seed that is no index", hex_seed,
                     "vek solve --plugin /p/libkelvane.so --fuel 1000 --memory-limit none --seed " +
                         *hex_seed.seed + " a.cnf"});
    // The apostrophe inside the JSON tests shell quoting: the quoted text is closed, an escaped
    // quote is written, and the text is opened again, giving '{"it'\''s": 1}'. The limit of 1u <<
    // 30 is printed in plain bytes, 1073741824.
    ResultRecord settings = generated(1);
    settings.hyperparameters = std::optional<std::string>(R"({"it's": 1})");
    settings.timeout_seconds = std::optional<double>(2.5);
    settings.memory_limit_bytes = std::optional<std::uint64_t>(1u << 30);
    cases.push_back({"hyperparameters, timeout, memory limit", settings,
                     "vek solve --plugin /p/libkelvane.so --fuel 1000 --hyperparameters "
                     "'{\"it'\\''s\": 1}' --timeout 2.5 --memory-limit 1073741824 --seed 1 "
                     "--variables 30 --density 3000"});
    // The rerun command spells out the recorded number even though it came from a default, so the
    // rerun has the same limit wherever it is run.
    ResultRecord by_default = generated(2);
    by_default.memory_limit_bytes = std::optional<std::uint64_t>(5000000);
    by_default.memory_limit_default = true;
    cases.push_back({"vek's default memory limit, as it came to", by_default,
                     "vek solve --plugin /p/libkelvane.so --fuel 1000 --memory-limit 5000000 "
                     "--seed 2 --variables 30 --density 3000"});
    // A value of "-" is joined to its option by an equals sign, and "--" ends the options before
    // the path, so that neither text can be taken for an option.
    ResultRecord dashes = file("-x.cnf", std::nullopt);
    dashes.hyperparameters = std::optional<std::string>("-");
    cases.push_back({"texts that start with a dash", dashes,
                     "vek solve --plugin /p/libkelvane.so --fuel 1000 --hyperparameters=- "
                     "--memory-limit none -- -x.cnf"});
    // The byte 0xff cannot be printed as it stands, so the path is written in the shell's $'...'
    // form, which also covers the space.
    cases.push_back({"a path that is not UTF-8", file("b\xff c.cnf", std::nullopt),
                     "vek solve --plugin /p/libkelvane.so --fuel 1000 --memory-limit none "
                     "$'b\\xff c.cnf'"});
    // An external solver's record: vek batch runs it, by --solver and --seeds; no fuel.
    ResultRecord solver = generated(7);
    solver.plugin.reset();
    solver.fuel_budget.reset();
    solver.solver = "pico";
    solver.solver_command = "picosat -s {seed} '{file}'";
    cases.push_back({"an external solver's generated instance", solver,
                     "vek batch --solver 'pico=picosat -s {seed} '\\''{file}'\\''' "
                     "--memory-limit none --seeds 7 --variables 30 --density 3000"});
    // The pipe stays inside the quotes as part of the solver's command, and solver_shell adds
    // --shell after it. The chosen seed is passed by --seeds, since this is a batch line.
    ResultRecord shell_file = file("a.cnf", 199);
    shell_file.plugin.reset();
    shell_file.fuel_budget.reset();
    shell_file.solver = "s";
    shell_file.solver_command = "x {file} | cat";
    shell_file.solver_shell = true;
    cases.push_back({"an external solver through the shell, a file under a chosen seed", shell_file,
                     "vek batch --solver 's=x {file} | cat' --shell --memory-limit none --seeds "
                     "199 a.cnf"});
    // Nothing is assigned but the path, so the command leaves out every setting, and does not
    // claim "--memory-limit none".
    ResultRecord older; // an older record: no settings known
    older.file = "a.cnf";
    cases.push_back({"an older record", older, "vek solve a.cnf"});
    return cases;
}

TEST(RerunCommand, NamesEverySettingAndTheSeedOfEachKindOfRecord) {
    for (const RerunCase& c : rerun_cases()) {
        EXPECT_EQ(rerun_command(c.record), c.command) << c.what;
    }
}

TEST(RerunCommand, SeedsAreWrittenAsCompactlyAsSeedsAllows) {
    const auto indices = [](const std::vector<std::uint64_t>& list) {
        std::vector<std::string> hex;
        for (const std::uint64_t i : list) {
            hex.push_back(hex_of_index(i));
        }
        return hex;
    };
    const std::string other = std::string(63, '0') + "1";
    // A range is written only when the distinct indices form one unbroken run: 2, 0, 1, 3 becomes
    // 0..3, and the repeat in 0, 1, 1, 2 is dropped to give 0..2. Otherwise the seeds are listed
    // in the order given without repeats, and a seed that is no index stays in hex.
    const struct {
        std::vector<std::string> seeds;
        std::string text;
    } cases[] = {
        {{}, ""},
        {indices({4}), "4"},
        {indices({2, 0, 1, 3}), "0..3"},
        {indices({0, 1, 1, 2}), "0..2"},
        {indices({5, 1, 9}), "5,1,9"},
        {indices({0, 2, 2}), "0,2"},
        {{hex_of_index(3), other}, "3," + other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(seeds_argument(c.seeds), c.text);
    }
}

TEST(RerunCommand, BatchLinesNameEachFileOnceWithItsSeeds) {
    // vek batch --seeds 0..199 a.cnf b.cnf: 400 records, one line.
    std::vector<ResultRecord> records;
    for (const char* f : {"a.cnf", "b.cnf"}) {
        for (std::uint64_t s = 0; s < 200; ++s) {
            records.push_back(file(f, s));
        }
    }
    // Seed 5 also lies within 0..199, but files share a line only when their whole sets of seeds
    // agree; joining them would run c.cnf under 199 further seeds.
    records.push_back(file("c.cnf", 5)); // other seeds: a line of its own
    records.push_back(file("own.cnf", std::nullopt));
    // The family holds pointers into records, so it is filled only once records has stopped
    // growing, as a push_back could move the elements.
    std::vector<const ResultRecord*> family;
    for (const ResultRecord& r : records) {
        family.push_back(&r);
    }
    const std::vector<std::vector<std::string>> lines = batch_instance_arguments(family);
    EXPECT_EQ(lines, (std::vector<std::vector<std::string>>{
                         {"own.cnf"},
                         {"--seeds", "0..199", "a.cnf", "b.cnf"},
                         {"--seeds", "5", "c.cnf"},
                     }));

    // Seeds 1 and 2 are neighbours, yet with 9 present the set is not one run, so all four are
    // listed in record order.
    std::vector<ResultRecord> gen = {generated(3), generated(1), generated(2), generated(9)};
    family.clear();
    for (const ResultRecord& r : gen) {
        family.push_back(&r);
    }
    EXPECT_EQ(batch_instance_arguments(family),
              (std::vector<std::vector<std::string>>{
                  {"--seeds", "3,1,2,9", "--variables", "30", "--density", "3000"}}));
    // Both vectors shrink together, or the family would keep a pointer to a destroyed record.
    // Without 9 the seeds 3, 1, 2 form the range 1..3.
    gen.pop_back();
    family.pop_back();
    EXPECT_EQ(batch_instance_arguments(family),
              (std::vector<std::vector<std::string>>{
                  {"--seeds", "1..3", "--variables", "30", "--density", "3000"}}));
}

TEST(RerunCommand, BatchSettingsLeaveTheDefaultMemoryLimitToTheBatch) {
    ResultRecord r = generated(0);
    r.memory_limit_bytes = std::optional<std::uint64_t>(5000000);
    r.memory_limit_default = true;
    EXPECT_EQ(settings_arguments(r, DefaultMemoryLimit::left_out),
              (std::vector<std::string>{"--plugin", "/p/libkelvane.so", "--fuel", "1000"}));
    EXPECT_EQ(settings_arguments(r, DefaultMemoryLimit::as_recorded).back(), "5000000");
    // A default that came to no limit (a build with the address sanitizer) as well.
    r.memory_limit_bytes = std::optional<std::uint64_t>();
    // The four left are --plugin and --fuel with their values: memory_limit_default is still set,
    // so an absent limit is left out just as a number is.
    EXPECT_EQ(settings_arguments(r, DefaultMemoryLimit::left_out).size(), 4u);
    EXPECT_EQ(settings_arguments(r, DefaultMemoryLimit::as_recorded).back(), "none");
}

} // namespace
} // namespace vek::host
