// The vek tool as a user runs it: verdicts, exit statuses, the competition output, the
// default instance family, --version and unknown commands.
#include "tests/support/dimacs_errors.hpp"
#include "tests/support/vek_run.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vek {
namespace {

using test::ProcessRun;
using test::sha256sum;
using test::vek;

// Takes solve's output; returns the line that starts with `label`, empty when none does.
std::string line_of(const std::string& output, const std::string& label) {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(label, 0) == 0) {
            return line;
        }
    }
    return "";
}

std::string write_temp(const std::string& name, const std::string& text) {
    std::string path = ::testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
}

const std::string uf20 = std::string(VEK_DATA_DIR) + "/satlib/uf20-91/uf20-01.cnf";

TEST(VekSolve, SolvesAndVerifiesASatisfiableFile) {
    const ProcessRun run = vek("solve " + uf20);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("solved: the last report satisfies every clause"), std::string::npos);
    EXPECT_NE(run.out.find("2 reports, all verified"), std::string::npos);
}

TEST(VekSolve, StoredSolutionVerifiesAgainstTheInstance) {
    const std::string solution = ::testing::TempDir() + "uf20-01.solution";
    std::remove(solution.c_str());
    ASSERT_EQ(vek("solve --solution-out " + solution + " " + uf20).status, 0);
    const ProcessRun verified = vek("verify " + uf20 + " " + solution);
    EXPECT_EQ(verified.status, 0) << verified.out;
    const std::string other = std::string(VEK_DATA_DIR) + "/satlib/uf20-91/uf20-02.cnf";
    EXPECT_EQ(vek("verify " + other + " " + solution).status, 1);
}

TEST(VekSolve, TheCommandsTimeIsShownBesideTheChilds) {
    // Plain and competition forms: the whole command's wall time includes the child's,
    // and its CPU time is given beside it.
    for (const std::string& form : {std::string(""), std::string("--competition ")}) {
        std::string command = "solve ";
        command += form;
        command += uf20;
        const ProcessRun run = vek(command);
        const std::string prefix = form.empty() ? "" : "c ";
        double child = -1;
        double wall = -1;
        double cpu = -1;
        const std::string child_line = line_of(run.out, prefix + "wall time");
        const std::string command_line =
            line_of(run.out, prefix + (form.empty() ? "command " : "command time "));
        ASSERT_EQ(std::sscanf(child_line.c_str() + prefix.size(), "wall time %lf s", &child), 1)
            << run.out;
        ASSERT_EQ(std::sscanf(command_line.c_str() + prefix.size(),
                              form.empty() ? "command %lf s wall, %lf s CPU"
                                           : "command time %lf s wall, %lf s CPU",
                              &wall, &cpu),
                  2)
            << run.out;
        EXPECT_GE(wall, child) << run.out;
    }
}

TEST(VekSolve, FuelExhaustionIsReportedWithItsSignature) {
    // Too little fuel for the search: the plug-in ends the child with status 87. The same
    // budget gives the same signature in every run.
    const ProcessRun first = vek("solve --fuel 1000 " + uf20);
    const ProcessRun second = vek("solve --fuel 1000 " + uf20);
    EXPECT_EQ(first.status, 3) << first.out;
    EXPECT_NE(first.out.find("fuel ran out"), std::string::npos);
    const std::size_t at = first.out.find("signature   ");
    ASSERT_NE(at, std::string::npos) << first.out;
    const std::string signature = first.out.substr(at, first.out.find('\n', at) - at);
    EXPECT_NE(second.out.find(signature), std::string::npos) << second.out;
    // The plug-in's own budget of 10000 is left alone with --fuel default.
    const ProcessRun default_budget = vek("solve --fuel default " + uf20);
    EXPECT_NE(default_budget.out.find("budget of 10000"), std::string::npos) << default_budget.out;
    // A budget that suffices: fuel used is reported and below the budget.
    const ProcessRun enough = vek("solve --fuel 100000000 " + uf20);
    EXPECT_EQ(enough.status, 0) << enough.out;
    EXPECT_NE(enough.out.find("of a budget of 100000000"), std::string::npos);
}

TEST(VekSolve, CompetitionOutputCarriesAVerifiedModel) {
    const ProcessRun run = vek("solve --competition " + uf20);
    ASSERT_EQ(run.status, 10) << run.out;
    std::istringstream lines(run.out);
    std::vector<int> model;
    bool satisfiable = false;
    for (std::string line; std::getline(lines, line);) {
        ASSERT_FALSE(line.empty());
        ASSERT_NE(std::string("csv").find(line[0]), std::string::npos) << line;
        satisfiable = satisfiable || line == "s SATISFIABLE";
        if (line[0] == 'v') {
            std::istringstream words(line.substr(1));
            for (int lit; words >> lit;) {
                model.push_back(lit);
            }
        }
    }
    EXPECT_TRUE(satisfiable);
    ASSERT_EQ(model.size(), 21u);
    EXPECT_EQ(model.back(), 0);
    std::set<int> truth(model.begin(), model.end() - 1);
    std::ifstream cnf(uf20);
    for (std::string line; std::getline(cnf, line);) {
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || first == "c" || first == "p" || first == "%") {
            continue;
        }
        bool satisfied = false;
        for (int lit = std::stoi(first); lit != 0; words >> lit) {
            satisfied = satisfied || truth.count(lit);
        }
        EXPECT_TRUE(satisfied) << line;
    }
}

TEST(VekSolve, UnsatisfiedFormulaIsNotSolvedAndUnknownInCompetition) {
    const std::string path = write_temp("contradiction.cnf", "p cnf 1 2\n1 0\n-1 0\n");
    const ProcessRun plain = vek("solve " + path);
    EXPECT_EQ(plain.status, 1) << plain.out;
    EXPECT_NE(plain.out.find("not solved"), std::string::npos);
    const ProcessRun competition = vek("solve --competition " + path);
    EXPECT_EQ(competition.status, 0) << competition.out;
    EXPECT_NE(competition.out.find("\ns UNKNOWN\n"), std::string::npos);
}

// Each malformed file of the shared table, as a user meets it: exit 2 and the reader's
// message, which names the file and the line.
TEST(VekSolve, MalformedDimacsExitsTwoWithTheReadersMessage) {
    const std::string dir = ::testing::TempDir() + "dimacs_errors/";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "f.cnf";
    for (const test::DimacsErrorCase& c : test::dimacs_errors()) {
        SCOPED_TRACE(c.text);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        const ProcessRun run = vek("solve " + path);
        EXPECT_EQ(run.status, 2) << run.out;
        EXPECT_NE(run.out.find(dir + c.message), std::string::npos) << run.out;
    }
}

TEST(VekSolve, BadInputExitsTwoWithTheReason) {
    const std::string path = write_temp("bad.cnf", "p cnf 2 1\n1 -3 0\n");
    struct Case {
        std::string arguments;
        std::string says;
    };
    const Case cases[] = {
        {"solve --variables 0", "--variables 0 is out of range"},
        {"solve --seed xyz --variables 5", "seed 'xyz' is neither 64 hex digits"},
        {"solve --fuel -5 " + uf20, "--fuel '-5' is negative"},
        {"solve --variables 5 " + uf20, "give either an instance file or"},
        {"solve --plugin /nonexistent/lib.so " + uf20, "cannot load plug-in"},
    };
    for (const Case& c : cases) {
        const ProcessRun run = vek(c.arguments);
        EXPECT_NE(run.out.find(c.says), std::string::npos) << c.arguments << "\n" << run.out;
        EXPECT_NE(run.status, 0) << c.arguments;
    }
    EXPECT_EQ(vek("solve " + path).status, 2);
    EXPECT_EQ(vek("solve --frobnicate").status, 2);
}

TEST(VekSolve, HelpShowsEveryOptionWithItsDefault) {
    const ProcessRun run = vek("solve --help");
    EXPECT_EQ(run.status, 0);
    for (const char* text :
         {"--plugin", "--fuel", "max", "--seed", "--variables", "10000", "--density", "4200",
          "--timeout", "--hyperparameters", "--competition"}) {
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
    }
}

TEST(VekGenerate, WithoutSizesWritesTheInstanceThatSolveUsesByDefault) {
    // generate and solve share the default family: the written file is the instance that
    // solve builds from the same seed, so both solves run alike (a small budget keeps the
    // 10000-variable solve short; the signature at exhaustion fingerprints the run).
    for (const char* seed : {"4", "5"}) { // solved quickly even without the fuel limit
        SCOPED_TRACE(seed);
        const std::string path = ::testing::TempDir() + "default-" + seed + ".cnf";
        ASSERT_EQ(vek(std::string("generate --seed ") + seed + " -o " + path).status, 0);
        const ProcessRun from_file = vek("solve --fuel 1000000 " + path);
        const ProcessRun generated = vek(std::string("solve --fuel 1000000 --seed ") + seed);
        const std::string sizes = line_of(generated.out, "instance");
        ASSERT_NE(sizes.find("variables"), std::string::npos) << generated.out;
        EXPECT_NE(from_file.out.find(sizes.substr(sizes.find(':'))), std::string::npos)
            << from_file.out;
        const std::string signature = line_of(generated.out, "signature");
        ASSERT_FALSE(signature.empty()) << generated.out;
        EXPECT_EQ(line_of(from_file.out, "signature"), signature);
        EXPECT_EQ(from_file.status, generated.status);
        std::remove(path.c_str());
    }
}

TEST(VekCli, VersionNamesTheToolAndTheDefaultPlugin) {
    const ProcessRun run = vek("--version");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.rfind(std::string("vek ") + VEK_EXPECTED_VERSION + "\n", 0), 0u) << run.out;
    const std::string plugin = std::filesystem::canonical(VEK_PLUGIN_PATH).string();
    EXPECT_NE(run.out.find("plug-in " + plugin + "\n"), std::string::npos) << run.out;
    const std::string hash = sha256sum(plugin);
    ASSERT_EQ(hash.size(), 64u);
    EXPECT_NE(run.out.find(hash), std::string::npos) << run.out;
}

TEST(VekCli, AnUnknownCommandIsNamedAndExitsTwo) {
    for (const char* word : {"frobnicate", "sovle", "batches"}) {
        const ProcessRun run = vek(std::string(word) + " --seed 1");
        EXPECT_EQ(run.status, 2) << word;
        EXPECT_NE(run.out.find(std::string("vek: unknown command '") + word + "' (see vek --help)"),
                  std::string::npos)
            << run.out;
    }
    // Known commands and options still reach the command line parser.
    EXPECT_EQ(vek("--help").status, 0);
    // Nothing named: the list of commands and what to type, not a parser's message.
    const ProcessRun bare = vek("");
    EXPECT_EQ(bare.status, 2);
    EXPECT_NE(bare.out.find("Subcommands:"), std::string::npos) << bare.out;
    EXPECT_NE(bare.out.find("vek: name a command"), std::string::npos) << bare.out;
    EXPECT_EQ(bare.out.find("A subcommand is required"), std::string::npos) << bare.out;
    EXPECT_EQ(vek("solve --frobnicate").out.find("unknown command"), std::string::npos);
}

} // namespace
} // namespace vek
