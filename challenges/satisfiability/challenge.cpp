#include "challenges/satisfiability/challenge.hpp"

namespace vek::satisfiability {

bool satisfies(const Challenge& challenge, const std::uint8_t* assignment, std::uint64_t length) {
    if (length != challenge.num_variables) {
        return false;
    }
    for (const Clause& clause : challenge.clauses) {
        bool satisfied = false;
        for (Literal lit : clause) {
            // Widen before negating: -INT32_MIN does not fit in 32 bits.
            const std::int64_t wide = lit;
            const std::uint64_t v = static_cast<std::uint64_t>(wide < 0 ? -wide : wide);
            if (v == 0 || v > length) {
                continue;
            }
            if ((assignment[v - 1] != 0) == (lit > 0)) {
                satisfied = true;
                break;
            }
        }
        if (!satisfied) {
            return false;
        }
    }
    return true;
}

} // namespace vek::satisfiability
