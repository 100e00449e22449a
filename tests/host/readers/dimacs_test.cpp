// Reading DIMACS CNF: the variants that circulate, the line-numbered errors, and seeds.
#include "host/readers/instance_io.hpp"
#include "tests/support/tracking_allocator.hpp"

#include <gtest/gtest.h>

#include <cstring>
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
    struct Case {
        std::string text;
        const char* message;
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {"c only a comment\n", "f.cnf: no 'p cnf VARIABLES CLAUSES' header"},
        {"1 2 0\np cnf 2 1\n", "f.cnf:1: clauses before the 'p cnf' header"},
        {"p cnf 2 1\np cnf 2 1\n1 0\n", "f.cnf:2: a second 'p' header (the first is on line 1)"},
        {"p cnf x 1\n", "f.cnf:1: expected a header 'p cnf VARIABLES CLAUSES'"},
        {"p dnf 2 1\n", "f.cnf:1: expected a header 'p cnf VARIABLES CLAUSES'"},
        {"p cnf 2 1 7\n", "f.cnf:1: expected a header 'p cnf VARIABLES CLAUSES'"},
        {"p cnf 2 1\n1 two 0\n", "f.cnf:2: 'two' is not a literal"},
        {"p cnf 2 1\n\n1 -3 0\n", "f.cnf:3: literal -3 is beyond the header's 2 variables"},
        {"p cnf 3 2\n1 0\n2\n3\n", "f.cnf:3: the last clause is not ended by 0"},
        {"p cnf 3 2\n1 0\n", "f.cnf:1: the header declares 2 clauses but the file has 1"},
        {"p cnf 3 1\n1 0\n2 0\n", "f.cnf:1: the header declares 1 clauses but the file has 2"},
        {"p cnf 2 1\n1 \0 0\n"s, "f.cnf:2: '\\x00' is not a literal"},
        {"p cnf 2 1\n-9223372036854775808 0\n",
         "f.cnf:2: literal -9223372036854775808 is beyond the header's 2 variables"},
        {"p cnf 2 1\n9223372036854775808 0\n", "f.cnf:2: '9223372036854775808' is not a literal"},
        {"p cnf 4611686018427387904 1\n1 0\n",
         "f.cnf:1: 4611686018427387904 variables and 1 clauses need at least 4611686018427387932 "
         "bytes"},
        {"p cnf 3000000000 1\n2147483648 0\n",
         "f.cnf:2: literal 2147483648 is beyond the header's 3000000000 variables"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parse(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const InputError& e) {
            // The size refusal goes on with the machine's memory; the rest is exact.
            EXPECT_EQ(std::string(e.what()).substr(0, std::strlen(c.message)), c.message);
            if (std::string(c.message).find("need at least") == std::string::npos) {
                EXPECT_STREQ(e.what(), c.message);
            }
        }
    }
    // Nothing of the partial instances is left behind.
    EXPECT_TRUE(test::tracking_report().violations.empty());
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
