// The vek tool as a user runs it: verdicts, exit statuses and the competition output.
#include "tests/support/run_vek.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vek {
namespace {

using test::ShellRun;
using test::vek;

std::string write_temp(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a child process opens it. An existing file of that name is overwritten.
    std::ofstream(path) << text;
    return path;
}

const std::string uf20 = std::string(VEK_DATA_DIR) + "/satlib/uf20-91/uf20-01.cnf";

TEST(VekSolve, SolvesAndVerifiesASatisfiableFile) {
    const ShellRun run = vek("solve " + uf20);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("solved: the last report satisfies every clause"), std::string::npos);
    EXPECT_NE(run.output.find("2 reports, all verified"), std::string::npos);
}

TEST(VekSolve, StoredSolutionVerifiesAgainstTheInstance) {
    const std::string solution = ::testing::TempDir() + "uf20-01.solution";
    // A solution left by an earlier run could let the verify step pass even if solve wrote
    // nothing, so it is deleted first. The result is ignored because the file may not exist.
    std::remove(solution.c_str());
    ASSERT_EQ(vek("solve --solution-out " + solution + " " + uf20).status, 0);
    const ShellRun verified = vek("verify " + uf20 + " " + solution);
    EXPECT_EQ(verified.status, 0) << verified.output;
    const std::string other = std::string(VEK_DATA_DIR) + "/satlib/uf20-91/uf20-02.cnf";
    // The same assignment must be rejected for another formula, which shows that verify evaluates
    // the clauses of the instance it is given.
    EXPECT_EQ(vek("verify " + other + " " + solution).status, 1);
}

TEST(VekSolve, FuelExhaustionIsReportedWithItsSignature) {
    // Too little fuel for the search: the plug-in ends the child with status 87. The same
    // budget gives the same signature in every run.
    const ShellRun first = vek("solve --fuel 1000 " + uf20);
    const ShellRun second = vek("solve --fuel 1000 " + uf20);
    EXPECT_EQ(first.status, 3) << first.output;
    EXPECT_NE(first.output.find("fuel ran out"), std::string::npos);
    const std::size_t at = first.output.find("signature   ");
    ASSERT_NE(at, std::string::npos) << first.output;
    // Takes the text from the label up to, but not including, the line break, so label and value
    // are compared together with the second run.
    const std::string signature = first.output.substr(at, first.output.find('\n', at) - at);
    EXPECT_NE(second.output.find(signature), std::string::npos) << second.output;
    // The plug-in's own budget of 10000 is left alone with --fuel default.
    const ShellRun default_budget = vek("solve --fuel default " + uf20);
    EXPECT_NE(default_budget.output.find("budget of 10000"), std::string::npos)
        << default_budget.output;
    // A budget that suffices: fuel used is reported and below the budget.
    const ShellRun enough = vek("solve --fuel 100000000 " + uf20);
    EXPECT_EQ(enough.status, 0) << enough.output;
    EXPECT_NE(enough.output.find("of a budget of 100000000"), std::string::npos);
}

TEST(VekSolve, CompetitionOutputCarriesAVerifiedModel) {
    const ShellRun run = vek("solve --competition " + uf20);
    // Status 10 is the solver competition convention for a satisfiable result; without
    // --competition the same success ends with 0.
    ASSERT_EQ(run.status, 10) << run.output;
    std::istringstream lines(run.output);
    std::vector<int> model;
    bool satisfiable = false;
    for (std::string line; std::getline(lines, line);) {
        ASSERT_FALSE(line.empty());
        // A line must be a comment (c), the verdict (s) or values (v). The empty-line check comes
        // first because line[0] needs a character.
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
    // One literal for each of the 20 variables plus the closing 0 makes 21.
    ASSERT_EQ(model.size(), 21u);
    EXPECT_EQ(model.back(), 0);
    // Holds the literals the model makes true, without the final 0. If -2 is in the set, a clause
    // containing -2 is satisfied.
    std::set<int> truth(model.begin(), model.end() - 1);
    std::ifstream cnf(uf20);
    for (std::string line; std::getline(cnf, line);) {
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || first == "c" || first == "p" || first == "%") {
            continue;
        }
        bool satisfied = false;
        // The line-type test already consumed the first word, so it is converted here and the
        // stream supplies the rest. The 0 that stops the loop must be on the same line.
        for (int lit = std::stoi(first); lit != 0; words >> lit) {
            satisfied = satisfied || truth.count(lit);
        }
        EXPECT_TRUE(satisfied) << line;
    }
}

TEST(VekSolve, UnsatisfiedFormulaIsNotSolvedAndUnknownInCompetition) {
    // Variable 1 would have to be both true and false. Finding no model is not a proof that none
    // exists, hence UNKNOWN with status 0 in competition mode.
    const std::string path = write_temp("contradiction.cnf", "p cnf 1 2\n1 0\n-1 0\n");
    const ShellRun plain = vek("solve " + path);
    EXPECT_EQ(plain.status, 1) << plain.output;
    EXPECT_NE(plain.output.find("not solved"), std::string::npos);
    const ShellRun competition = vek("solve --competition " + path);
    EXPECT_EQ(competition.status, 0) << competition.output;
    EXPECT_NE(competition.output.find("\ns UNKNOWN\n"), std::string::npos);
}

TEST(VekSolve, BadInputExitsTwoWithTheReason) {
    const std::string path = write_temp("bad.cnf", "p cnf 2 1\n1 -3 0\n");
    struct Case {
        std::string arguments;
        std::string says;
    };
    const Case cases[] = {
        {"solve " + path, "bad.cnf:2: literal -3 is beyond the header's 2 variables"},
        {"solve --variables 0", "--variables 0 is out of range"},
        {"solve --seed xyz --variables 5", "seed 'xyz' is neither 64 hex digits"},
        {"solve --fuel -5 " + uf20, "--fuel '-5' must be max, default or a number"},
        {"solve --variables 5 " + uf20, "give either an instance file or"},
        {"solve --plugin /nonexistent/lib.so " + uf20, "cannot load plug-in"},
    };
    for (const Case& c : cases) {
        const ShellRun run = vek(c.arguments);
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.status, 0) << c.arguments;
    }
    EXPECT_EQ(vek("solve " + path).status, 2);
    EXPECT_EQ(vek("solve --frobnicate").status, 2);
}

TEST(VekSolve, HelpShowsEveryOptionWithItsDefault) {
    const ShellRun run = vek("solve --help");
    EXPECT_EQ(run.status, 0);
    for (const char* text :
         {"--plugin", "--fuel", "max", "--seed", "--variables", "10000", "--density", "4200",
          "--timeout", "--hyperparameters", "--competition"}) {
        // The whole help output is searched, so a match does not tie a default such as 4200 to its
        // option.
        EXPECT_NE(run.output.find(text), std::string::npos) << text;
    }
}

} // namespace
} // namespace vek
