// `vek generate` and `vek verify` as a user runs them: formats, seeds, verdicts and exit
// statuses.
#include "tests/support/file_text.hpp"
#include "tests/support/vek_run.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace vek {
namespace {

using test::ProcessRun;
using test::vek;

// The name is appended directly, so TempDir() has to end in a separator. The names are fixed,
// which means files from an earlier run can still be there.
std::string temp(const std::string& name) {
    return ::testing::TempDir() + name;
}

std::string read(const std::string& path) {
    return test::slurp(path);
}

TEST(VekGenerate, WritesTheReferenceInstanceWithItsSeed) {
    // 100 variables at 4200 clauses per 1000 variables give 100 * 4200 / 1000 = 420 clauses, the
    // count in the header below.
    const ProcessRun run = vek("generate --seed 0 --variables 100 --density 4200");
    ASSERT_EQ(run.status, 0) << run.out;
    // Searching backwards from position 0 can match only at position 0, so this is a prefix test:
    // the result is 0 when the output starts with the text and npos otherwise.
    EXPECT_EQ(run.out.rfind("c seed " + std::string(64, '0') +
                                "\np cnf 100 420\n-15 -79 88 0\n"
                                "-94 -91 -88 0\n",
                            0),
              0u)
        << run.out.substr(0, 200);
    const ProcessRun json = vek("generate --seed 0 --variables 100 --density 4200 --format json");
    ASSERT_EQ(json.status, 0);
    // The same leading clauses as in the CNF output, without the terminating zeros: the format
    // changes the notation and not the instance.
    EXPECT_NE(json.out.find("\"num_variables\":100,\"clauses\":[[-15,-79,88],[-94,-91,-88],"),
              std::string::npos);
}

// A decimal seed fills bytes 0..7 little-endian; --track gives the same sizes in one text.
TEST(VekGenerate, DecimalSeedAndTrackMatchTheLongForms) {
    // 261 is 0x0105, so byte 0 is 05 and byte 1 is 01. The first 16 digits are bytes 0..7, and the
    // 48 zeros are bytes 8..31.
    const std::string hex = "0501000000000000" + std::string(48, '0');
    const ProcessRun decimal = vek("generate --seed 261 --variables 30 --density 4000");
    const ProcessRun longhand = vek("generate --seed " + hex + " --variables 30 --density 4000");
    const ProcessRun track =
        vek("generate --seed 261 --track num_variables=30,clauses_per_1000_variables=4000");
    // Only this status is asserted. A failure of either other run shows up as output that differs
    // from this one.
    ASSERT_EQ(decimal.status, 0) << decimal.out;
    EXPECT_EQ(decimal.out, longhand.out);
    EXPECT_EQ(decimal.out, track.out);
    // Three equal outputs could share the same mistake, so the seed line is also compared with the
    // bytes worked out by hand.
    EXPECT_NE(decimal.out.find("c seed " + hex), std::string::npos);
}

TEST(VekGenerate, BadParametersExitTwoWithTheReason) {
    struct Case {
        std::string arguments;
        std::string says;
    };
    // These are all errors of usage or environment, including an output path that cannot be
    // created, and they share status 2. Status 1 is left to a negative verdict from verify.
    const Case cases[] = {
        {"generate --variables 0 --density 4200", "out of range"},
        {"generate --variables 2147483647 --density 4200", "out of range"},
        {"generate --variables 10", "give --variables N and --density D"},
        {"generate --seed nope --variables 10 --density 1", "64 hex digits"},
        {"generate --track num_variables=10", "lacks the key clauses_per_1000_variables"},
        {"generate --track junk", "a string of the form 'key=value,key=value'"},
        {"generate --track num_variables=1,clauses_per_1000_variables=1 --variables 3", "not both"},
        {"generate --variables 10 --density 1 --format xml", "xml"},
        {"generate --variables 10 --density 1 -o /nonexistent/dir/x.cnf", "cannot create"},
    };
    for (const Case& c : cases) {
        const ProcessRun run = vek(c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments << "\n" << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << c.arguments << "\n" << run.out;
    }
}

// A solution stored by `vek solve` verifies against the same instance in either format and
// fails against another instance.
TEST(VekVerify, StoredSolutionVerdicts) {
    const std::string cnf = temp("gen50.cnf");
    const std::string json = temp("gen50.json");
    const std::string solution = temp("gen50.solution");
    // This command and the next differ only in format and path, so both files describe one
    // instance, and a solution of the first must hold for the second.
    ASSERT_EQ(vek("generate --seed 9 --variables 50 --density 3000 -o " + cnf).status, 0);
    ASSERT_EQ(
        vek("generate --seed 9 --variables 50 --density 3000 --format json -o " + json).status, 0);
    // Removes what an earlier run may have left, so the non-empty check below proves that this
    // solve wrote the file.
    std::remove(solution.c_str());
    const ProcessRun solved = vek("solve --solution-out " + solution + " " + cnf);
    ASSERT_EQ(solved.status, 0) << solved.out;
    ASSERT_FALSE(read(solution).empty());

    const ProcessRun good = vek("verify " + cnf + " " + solution);
    EXPECT_EQ(good.status, 0) << good.out;
    // 50 variables at density 3000 give 150 clauses.
    EXPECT_NE(good.out.find("verified: the assignment satisfies all 150 clauses"),
              std::string::npos)
        << good.out;
    EXPECT_EQ(vek("verify " + json + " " + solution).status, 0);

    // Keeps 50 variables, so the assignment has the right length and the verdict must come from
    // the clauses. The higher density gives 450 of them, which a solution found for other clauses
    // is very unlikely to satisfy.
    const std::string other = temp("gen50b.cnf");
    ASSERT_EQ(vek("generate --seed 10 --variables 50 --density 9000 -o " + other).status, 0);
    const ProcessRun wrong = vek("verify " + other + " " + solution);
    EXPECT_EQ(wrong.status, 1) << wrong.out;
    EXPECT_NE(wrong.out.find("is false under the assignment"), std::string::npos);

    // One variable more than the solution covers. The file is readable but does not fit the
    // instance, which counts as a negative verdict, status 1, and not as bad input.
    const std::string wider = temp("gen51.cnf");
    ASSERT_EQ(vek("generate --seed 9 --variables 51 --density 3000 -o " + wider).status, 0);
    const ProcessRun length = vek("verify " + wider + " " + solution);
    EXPECT_EQ(length.status, 1) << length.out;
    EXPECT_NE(length.out.find("assigns 50 variables, the instance has 51"), std::string::npos);
}

// Input that cannot be read yields no verdict at all, hence status 2 where a readable but wrong
// solution gives 1.
TEST(VekVerify, UnreadableInputExitsTwo) {
    const std::string cnf = temp("gen5.cnf");
    ASSERT_EQ(vek("generate --variables 5 --density 1000 -o " + cnf).status, 0);
    const std::string garbage = temp("garbage.solution");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before vek opens it.
    std::ofstream(garbage) << "not base64!\n";
    const ProcessRun bad = vek("verify " + cnf + " " + garbage);
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.out.find("expected a Base64-encoded, zlib-compressed, binary-serialized "
                           "Solution"),
              std::string::npos)
        << bad.out;
    // Leaving out the solution path is a usage error with the same status as an unreadable file.
    EXPECT_EQ(vek("verify " + cnf).status, 2);
    EXPECT_EQ(vek("verify /nonexistent.cnf " + garbage).status, 2);
}

} // namespace
} // namespace vek
