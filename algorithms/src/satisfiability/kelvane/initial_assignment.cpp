/*
 * Derives the clause density in hundredths, and from it the bar for polarity scores.
 */
#include "algorithms/src/satisfiability/kelvane/initial_assignment.hpp"

#include "runtime/failure.hpp"

namespace vek::kelvane {

double clause_ratio(std::uint64_t num_clauses, std::uint64_t num_variables) {
    if (num_variables == 0) {
        fail("division by zero");
    }
    // Integer division truncates before the conversion: 7 clauses over 3 variables give 233.0.
    return static_cast<double>(100 * num_clauses / num_variables);
}

double polarity_threshold(double ratio) noexcept {
    // Ratio 420 gives about 1.30.
    return ((ratio + (-400.0)) * 0.001) + 1.28;
}

} // namespace vek::kelvane
