// Reading DIMACS CNF: the variants that circulate, the line-numbered errors, and seeds.
#include "host/readers/instance_io.hpp"
#include "tests/support/dimacs_errors.hpp"
#include "tests/support/tracking_allocator.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace vek::host {
namespace {

std::vector<std::vector<int>> clauses_of(const satisfiability::Challenge& c) {
    std::vector<std::vector<int>> out;
    for (const auto& clause : c.clauses) {
        out.emplace_back(clause.begin(), clause.end());
    }
    return out;
}

satisfiability::Challenge parse(const std::string& text) {
    std::istringstream in(text);
    return read_dimacs(in, "f.cnf");
}

TEST(Dimacs, ReadsCommentsSpacingSplitClausesAndTheEndMarker) {
    const satisfiability::Challenge c = parse("c a comment\n"
                                              "c seed 0100000000000000000000000000000000000000"
                                              "0000000000000000000000ff\n"
                                              "p cnf 4  3 \n"
                                              " 1 -2\n   3 0 -4 0\n"
                                              "0\n"
                                              "%\n0\n");
    EXPECT_EQ(c.num_variables, 4u);
    EXPECT_EQ(clauses_of(c), (std::vector<std::vector<int>>{{1, -2, 3}, {-4}, {}}));
    EXPECT_EQ(c.seed[0], 1);
    EXPECT_EQ(c.seed[31], 0xff);
}

TEST(Dimacs, EveryShippedFormulaReadsWithItsDeclaredCounts) {
    const std::filesystem::path root = std::filesystem::path(VEK_DATA_DIR) / "satlib";
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".cnf") {
            continue;
        }
        SCOPED_TRACE(entry.path().string());
        EXPECT_NO_THROW(read_instance_file(entry.path().string()));
        ++files;
    }
    EXPECT_EQ(files, 34); // every file of tests/data/satlib
}

TEST(Dimacs, MalformedInputNamesTheLineAndTheReason) {
    test::reset_tracking();
    for (const test::DimacsErrorCase& c : test::dimacs_errors()) {
        SCOPED_TRACE(c.text);
        try {
            parse(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const InputError& e) {
            if (c.prefix_only) {
                EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
            } else {
                EXPECT_EQ(e.what(), c.message);
            }
        }
    }
    // Nothing of the partial instances is left behind.
    const test::AllocatorReport report = test::tracking_report();
    EXPECT_EQ(report.live_blocks, 0u);
    EXPECT_TRUE(report.violations.empty());
}

// Other tools write "c seed 12345" lines of their own: those are comments, and the seed
// stays all zero.
TEST(Dimacs, ASeedCommentWithoutHexDigitsIsAComment) {
    for (const char* text : {"c seed 12\np cnf 1 0\n", "c seed\np cnf 1 0\n",
                             "c seed 12345 from a generator\np cnf 1 0\n"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse(text).seed, satisfiability::Seed{});
    }
}

TEST(Dimacs, WrittenFormReadsBackWithItsSeed) {
    satisfiability::Challenge c = parse("p cnf 3 2\n1 -2 0\n3 0\n");
    c.seed[5] = 0xab;
    std::ostringstream out;
    write_dimacs(out, c);
    const satisfiability::Challenge back = parse(out.str());
    EXPECT_EQ(clauses_of(back), clauses_of(c));
    EXPECT_EQ(back.seed, c.seed);
    EXPECT_EQ(back.num_variables, 3u);
}

TEST(Seeds, HexDigitsOrALittleEndianDecimalWord) {
    satisfiability::Seed expected{};
    expected[0] = 0x01;
    expected[1] = 0x01; // 257
    EXPECT_EQ(parse_seed("257"), expected);
    EXPECT_EQ(parse_seed("18446744073709551615")[7], 0xff);
    const std::string hex = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";
    const satisfiability::Seed s = parse_seed(hex);
    EXPECT_EQ(s[1], 0x11);
    EXPECT_EQ(s[31], 0xff);
    EXPECT_EQ(seed_to_hex(s), "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    const std::string bad_seeds[] = {"",
                                     "-1",
                                     "18446744073709551616",
                                     "0x10",
                                     "12a",
                                     std::string(63, '0'),
                                     std::string(65, '0')};
    for (const std::string& bad : bad_seeds) {
        EXPECT_THROW(parse_seed(bad), InputError) << bad;
    }
}

} // namespace
} // namespace vek::host
