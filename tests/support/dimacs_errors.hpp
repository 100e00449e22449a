// Every way a DIMACS file can be wrong that the tests know of, with the message the
// reader gives when it is read under the name "f.cnf". The reader's test checks each row
// exactly; the command-line test writes the rows a user meets to a file named f.cnf and
// checks that `vek solve` exits 2 with the same message.
#pragma once

#include <string>
#include <vector>

namespace vek::test {

struct DimacsErrorCase {
    std::string text;
    std::string message;
    // The message only starts this way: the rest depends on the machine's memory.
    bool prefix_only = false;
};

inline const std::vector<DimacsErrorCase>& dimacs_errors() {
    using namespace std::string_literals;
    static const std::vector<DimacsErrorCase> cases = {
        // The header: missing, late, repeated or malformed.
        {"c only a comment\n", "f.cnf: no 'p cnf VARIABLES CLAUSES' header"},
        {"1 2 0\np cnf 2 1\n", "f.cnf:1: clauses before the 'p cnf' header"},
        {"p cnf 2 1\np cnf 2 1\n1 0\n", "f.cnf:2: a second 'p' header (the first is on line 1)"},
        {"p cnf x 1\n", "f.cnf:1: expected a header 'p cnf VARIABLES CLAUSES'"},
        {"p dnf 2 1\n", "f.cnf:1: expected a header 'p cnf VARIABLES CLAUSES'"},
        {"p cnf 2 1 7\n", "f.cnf:1: expected a header 'p cnf VARIABLES CLAUSES'"},
        // Header counts beyond what its words can hold.
        {"p cnf 18446744073709551616 1\n1 0\n",
         "f.cnf:1: the header's variable count 18446744073709551616 is more than 2^64 - 1"},
        {"p cnf 3 99999999999999999999\n1 0\n",
         "f.cnf:1: the header's clause count 99999999999999999999 is more than 2^64 - 1"},
        {"p cnf -1 0\n", "f.cnf:1: the header's variable count -1 is negative"},
        {"p cnf 2 -1\n", "f.cnf:1: the header's clause count -1 is negative"},
        {"p cnf 4611686018427387904 1\n1 0\n",
         "f.cnf:1: 4611686018427387904 variables and 1 clauses need at least 4611686018427387992 "
         "bytes",
         true},
        // Literals that are not numbers, or name a variable the header lacks; a clause
        // that spans lines is blamed on the line of the literal.
        {"p cnf 2 1\n1 two 0\n", "f.cnf:2: 'two' is not a literal"},
        {"p cnf 2 1\n1 \0 0\n"s, "f.cnf:2: '\\x00' is not a literal"},
        {"p cnf 2 1\n9223372036854775808 0\n", "f.cnf:2: '9223372036854775808' is not a literal"},
        {"p cnf 3 1\n99999999999999999999 0\n", "f.cnf:2: '99999999999999999999' is not a literal"},
        {"p cnf 2 1\n\n1 -3 0\n", "f.cnf:3: literal -3 is beyond the header's 2 variables"},
        {"p cnf 3 1\n1\n2\n-4 0\n", "f.cnf:4: literal -4 is beyond the header's 3 variables"},
        {"p cnf 0 1\n1 0\n", "f.cnf:2: literal 1 is beyond the header's 0 variables"},
        {"p cnf 2 1\n-9223372036854775808 0\n",
         "f.cnf:2: literal -9223372036854775808 is beyond the header's 2 variables"},
        {"p cnf 3000000000 1\n2147483648 0\n",
         "f.cnf:2: literal 2147483648 is beyond the header's 3000000000 variables"},
        {"p cnf 3000000000 1\n-2147483648 0\n",
         "f.cnf:2: literal -2147483648 is beyond the header's 3000000000 variables"},
        // Clause counts that disagree with the header, and an unended last clause.
        {"p cnf 3 2\n1 0\n2\n3\n", "f.cnf:3: the last clause is not ended by 0"},
        {"p cnf 3 2\n1 0\n2\n3", "f.cnf:3: the last clause is not ended by 0"},
        {"p cnf 3 2\n1 0\n", "f.cnf:1: the header declares 2 clauses but the file has 1"},
        {"p cnf 3 1000\n1 0\n", "f.cnf:1: the header declares 1000 clauses but the file has 1"},
        // More clauses than declared: refused at the first one too many.
        {"p cnf 3 1\n1 0\n2 0\n",
         "f.cnf:3: a clause beyond the 1 clauses that the header on line 1 declares (the file "
         "has more clauses than its header says; correct the header's count)"},
        {"p cnf 3 0\n1 -2\r\n3 0\r\n",
         "f.cnf:2: a clause beyond the 0 clauses that the header on line 1 declares (the file "
         "has more clauses than its header says; correct the header's count)"},
        {"p cnf 3 1\n1 0\n0\n",
         "f.cnf:3: a clause beyond the 1 clauses that the header on line 1 declares (the file "
         "has more clauses than its header says; correct the header's count)"},
    };
    return cases;
}

} // namespace vek::test
