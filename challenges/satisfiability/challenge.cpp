/*
 * Tests an assignment against an instance, clause by clause, stopping at the first clause without
 * a true literal. The index found doubles as the verdict: reaching the clause count means that no
 * clause failed.
 */
#include "challenges/satisfiability/challenge.hpp"

namespace vek::satisfiability {

std::uint64_t first_false_clause(const Challenge& challenge, const std::uint8_t* assignment) {
    const std::uint64_t n = challenge.num_variables;
    for (std::uint64_t i = 0; i < challenge.clauses.size(); ++i) {
        bool satisfied = false;
        for (Literal lit : challenge.clauses[i]) {
            // Widen before negating: -INT32_MIN does not fit in 32 bits.
            const std::int64_t wide = lit;
            const std::uint64_t v = static_cast<std::uint64_t>(wide < 0 ? -wide : wide);
            // The range test comes before the read of entry v - 1, which 0 or a variable above n
            // would put out of bounds.
            if (v != 0 && v <= n && (assignment[v - 1] != 0) == (lit > 0)) {
                satisfied = true;
                break;
            }
        }
        if (!satisfied) {
            return i;
        }
    }
    return challenge.clauses.size();
}

bool satisfies(const Challenge& challenge, const std::uint8_t* assignment, std::uint64_t length) {
    // The length goes first, so an array of the wrong size is never read.
    return length == challenge.num_variables &&
           first_false_clause(challenge, assignment) == challenge.clauses.size();
}

} // namespace vek::satisfiability
