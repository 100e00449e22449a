// Reading DIMACS CNF: the variants that circulate, the line-numbered errors, and seeds.
#include "challenges/satisfiability/generate_instance.hpp"
#include "challenges/satisfiability/seeds.hpp"
#include "host/readers/instance_io.hpp"
#include "tests/support/dimacs_errors.hpp"
#include "tests/support/tracking_allocator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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

// The text handed to the reader `piece` bytes at a time, as a pipe or a decompressor may
// deliver it. One byte at a time leaves the reader too little text to take a clause line
// at once, so every word goes through its word-by-word judgement; whole blocks let it run
// through clause lines in one go, with block ends falling anywhere in a word.
satisfiability::Challenge parse_in_pieces(const std::string& text, std::size_t piece) {
    std::size_t at = 0;
    const ByteSource source = [&](char* out, std::size_t n) -> std::size_t {
        const std::size_t k = std::min({n, piece, text.size() - at});
        std::memcpy(out, text.data() + at, k);
        at += k;
        return k;
    };
    return read_dimacs(source, "f.cnf");
}

constexpr std::size_t piece_sizes[] = {1, 3, 31, 4093, std::size_t{1} << 20, SIZE_MAX};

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

// Every way of writing a clause that the reader takes, at every position against the
// reader's block ends (the text is repeated past one block with a shifting prefix): the
// same clauses whichever way the text arrives.
TEST(Dimacs, EveryPieceSizeGivesTheSameClauses) {
    const std::string body = "1 -2 3 0\n"
                             "  -4\t5 0\r\n"                // leading blanks, a tab, CRLF
                             "6\n-7\n0\n"                   // a clause over three lines
                             "c 1 2 3 0\n"                  // a comment that looks like a clause
                             "0\n"                          // the empty clause
                             "00000000000000000000008 -0\n" // leading zeros; -0 ends it
                             "2147483647 -2147483647 0\n"
                             "\v\f9 0 10 0\n"; // two clauses on one line
    const std::vector<std::vector<int>> one = {
        {1, -2, 3}, {-4, 5}, {6, -7}, {}, {8}, {2147483647, -2147483647}, {9}, {10}};
    constexpr int repeats = 20000; // about 2.5 blocks
    std::string text = "c seed " + std::string(64, 'a') + "\np cnf 2147483647 " +
                       std::to_string(one.size() * repeats + 1) + "\n";
    std::vector<std::vector<int>> expected;
    for (int i = 0; i < repeats; ++i) {
        text += std::string(static_cast<std::size_t>(i % 3), ' ') + body;
        expected.insert(expected.end(), one.begin(), one.end());
    }
    text += "1 0"; // the last clause's 0 ends the text: no line feed after it
    expected.push_back({1});
    for (const std::size_t piece : piece_sizes) {
        SCOPED_TRACE(piece);
        const satisfiability::Challenge c = parse_in_pieces(text, piece);
        EXPECT_EQ(c.num_variables, 2147483647u);
        EXPECT_EQ(c.seed[0], 0xaa);
        EXPECT_EQ(clauses_of(c), expected);
    }
}

// A large generated instance read back whole: every clause, and every array holds exactly
// its elements, with no room to spare (spare room is memory the solve pays for).
TEST(Dimacs, AGeneratedInstanceReadsBackExactlyAndWithoutSpareRoom) {
    const satisfiability::Challenge original =
        satisfiability::generate_instance(satisfiability::Seed{7}, {50000, 4200});
    std::ostringstream out;
    write_dimacs(out, original);
    for (const std::size_t piece : {std::size_t{4093}, SIZE_MAX}) {
        SCOPED_TRACE(piece);
        const satisfiability::Challenge back = parse_in_pieces(out.str(), piece);
        EXPECT_EQ(clauses_of(back), clauses_of(original));
        EXPECT_EQ(back.seed, original.seed);
        EXPECT_EQ(back.clauses.capacity(), back.clauses.size());
        const auto spare = std::find_if(back.clauses.begin(), back.clauses.end(),
                                        [](const auto& k) { return k.capacity() != k.size(); });
        EXPECT_EQ(spare, back.clauses.end());
    }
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

// Each malformed text, whole and in pieces of every size: the same message and line.
TEST(Dimacs, MalformedInputNamesTheLineAndTheReason) {
    test::reset_tracking();
    for (const test::DimacsErrorCase& c : test::dimacs_errors()) {
        for (const std::size_t piece : piece_sizes) {
            SCOPED_TRACE(c.text + " in pieces of " + std::to_string(piece));
            try {
                parse_in_pieces(c.text, piece);
                ADD_FAILURE() << "accepted";
            } catch (const InputError& e) {
                if (c.prefix_only) {
                    EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
                } else {
                    EXPECT_EQ(e.what(), c.message);
                }
            }
        }
    }
    // Nothing of the partial instances is left behind.
    const test::AllocatorReport report = test::tracking_report();
    EXPECT_EQ(report.live_blocks, 0u);
    EXPECT_TRUE(report.violations.empty());
}

// A bad word deep in a file, after thousands of clause lines that the reader takes in one
// go: still the word's own message and line.
TEST(Dimacs, AnErrorAfterManyClausesNamesItsLine) {
    struct Case {
        std::string last_line;
        std::string message;
    };
    const Case cases[] = {
        {"1 x 0\n", "'x' is not a literal"},
        {"1 2a 0\n", "'2a' is not a literal"},
        {"1 9: 0\n", "'9:' is not a literal"}, // the bytes on either side of the digits
        {"1 /2 0\n", "'/2' is not a literal"},
        {"1 -/ 0\n", "'-/' is not a literal"},
        {"-1 -1001 0\n", "literal -1001 is beyond the header's 1000 variables"},
        {"123456789012 0\n", "literal 123456789012 is beyond the header's 1000 variables"},
        {"1 2\n", "the last clause is not ended by 0"},
        {"p cnf 1000 1\n", "a second 'p' header (the first is on line 1)"},
    };
    constexpr int clauses = 100000;
    std::string prefix = "p cnf 1000 " + std::to_string(clauses + 1) + "\n";
    for (int i = 0; i < clauses; ++i) {
        prefix += i % 2 == 0 ? "1 -290 0\n" : "-19 987 0\n";
    }
    const std::string line = std::to_string(clauses + 2);
    for (const Case& c : cases) {
        for (const std::size_t piece : {std::size_t{4093}, SIZE_MAX}) {
            SCOPED_TRACE(c.last_line + " in pieces of " + std::to_string(piece));
            try {
                parse_in_pieces(prefix + c.last_line, piece);
                ADD_FAILURE() << "accepted";
            } catch (const InputError& e) {
                EXPECT_EQ(e.what(), "f.cnf:" + line + ": " + c.message);
            }
        }
    }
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
    EXPECT_EQ(satisfiability::seed_hex(s),
              "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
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
    // A decimal seed is the seed of that instance index, and only such seeds have one.
    for (const std::uint64_t index : {0ull, 257ull, 18446744073709551615ull}) {
        EXPECT_EQ(parse_seed(std::to_string(index)), satisfiability::seed_of_index(index));
        EXPECT_EQ(satisfiability::index_of_seed(satisfiability::seed_of_index(index)), index);
    }
    EXPECT_FALSE(satisfiability::index_of_seed(s));
}

} // namespace
} // namespace vek::host
