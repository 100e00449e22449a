// Shell words: what each kind of text becomes, and that bash reads every one of them
// back as the very bytes it was.
#include "host/core/shell_words.hpp"

#include "tests/support/process.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vek::host {
namespace {

struct WordCase {
    const char* what;
    std::string text;
    std::string word; // as shell_word gives it
};

const WordCase word_cases[] = {
    {"plain", "a-b_c/d.cnf", "a-b_c/d.cnf"},
    {"empty", "", "''"},
    {"space", "a b", "'a b'"},
    {"single quote", "it's", "'it'\\''s'"},
    {"JSON text", R"({"flips": 7})", R"('{"flips": 7}')"},
    {"UTF-8 letters", "caf\xc3\xa9.cnf", "'caf\xc3\xa9.cnf'"},
    {"a byte that is not UTF-8", "b\xff.cnf", "$'b\\xff.cnf'"},
    {"a cut-short sequence", "x\xc3", "$'x\\xc3'"},
    {"an overlong form", "\xc0\xaf", "$'\\xc0\\xaf'"},
    {"a surrogate", "\xed\xa0\x80", "$'\\xed\\xa0\\x80'"},
    {"newline", "a\nb", "$'a\\x0ab'"},
    {"tab with quote and backslash", "\t'\\", "$'\\x09\\'\\\\'"},
    {"a C1 control beside UTF-8", "\xc2\x85\xc3\xa9", "$'\\xc2\\x85\xc3\xa9'"},
};

TEST(ShellWords, EachKindOfTextHasItsForm) {
    for (const WordCase& c : word_cases) {
        EXPECT_EQ(shell_word(c.text), c.word) << c.what;
        // Quoted always: a plain word in single quotes.
        const std::string quoted = shell_quoted(c.text);
        EXPECT_TRUE(quoted.front() == '\'' || quoted.rfind("$'", 0) == 0) << c.what;
    }
    EXPECT_EQ(shell_line({"vek", "solve", "a b", "it's"}), "vek solve 'a b' 'it'\\''s'");
}

TEST(ShellWords, BashReadsEveryWordBackAsItsBytes) {
    for (const WordCase& c : word_cases) {
        // od prints the bytes that reached printf, each as " hh", so that any bytes
        // compare exactly.
        const std::string command = "printf %s " + shell_word(c.text) + " | od -An -tx1 -v";
        const test::ProcessRun run = test::run_program({"/bin/bash", "-c", command});
        std::string hex;
        for (const char ch : c.text) {
            static const char digits[] = "0123456789abcdef";
            hex += ' ';
            hex += digits[static_cast<unsigned char>(ch) >> 4];
            hex += digits[static_cast<unsigned char>(ch) & 15];
        }
        std::string got;
        for (const char ch : run.out) {
            if (ch != '\n') {
                got += ch;
            }
        }
        EXPECT_EQ(run.status, 0) << c.what;
        EXPECT_EQ(got, hex) << c.what << ": " << shell_word(c.text);
    }
}

} // namespace
} // namespace vek::host
