#include "algorithms/src/satisfiability/kelvane/mod.hpp"

#include "algorithms/src/satisfiability/kelvane/driver.hpp"
#include "algorithms/src/satisfiability/kelvane/flip_budget.hpp"
#include "algorithms/src/satisfiability/kelvane/prepare.hpp"

#include <cstdio>
#include <utility>

namespace vek::kelvane {

using satisfiability::Challenge;
using satisfiability::Solution;

ErrorValue* solve_challenge(const Challenge& challenge, const SaveSolution& save_solution,
                            const HyperparametersMap* /*hyperparameters_map*/) {
    // Baseline: the all-false assignment, before anything but num_variables is read.
    // A num_variables of 2^63 or more cannot be sized and fails before the report.
    {
        Solution baseline{DynArray<std::uint8_t>::zeroed(challenge.num_variables)};
        save_solution.report(baseline);
    }
    prepare_search(challenge, [&](auto& state, double ratio) {
        const SearchOutcome outcome = run_search(state, max_flips(ratio, challenge.num_variables));
        if (outcome.satisfied) {
            // The search has no further use for its assignment: the report takes it.
            Solution found{std::move(state.assignment)};
            save_solution.report(found);
        }
    });
    return nullptr;
}

void help() {
    std::fputs("No help information available.\n", stdout);
}

} // namespace vek::kelvane
