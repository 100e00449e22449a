#include "algorithms/src/satisfiability/kelvane/mod.hpp"

#include <cstdio>

namespace vek::kelvane {

using satisfiability::Challenge;
using satisfiability::Solution;

ErrorValue* solve_challenge(const Challenge& challenge, const SaveSolution& save_solution,
                            const boost::json::object* /*hyperparameters_map*/) {
    // Baseline: the all-false assignment, before anything but num_variables is read.
    // A num_variables of 2^63 or more cannot be sized and fails before the report.
    {
        Solution baseline{DynArray<std::uint8_t>::zeroed(challenge.num_variables)};
        save_solution.report(baseline);
    }
    return nullptr;
}

void help() { std::fputs("No help information available.\n", stdout); }

} // namespace vek::kelvane
