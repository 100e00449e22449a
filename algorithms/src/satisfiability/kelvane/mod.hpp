// The kelvane solver: unit-propagation simplification, a seeded polarity start and a
// focused local search with break counts, under a flip budget.
#pragma once

#include "challenges/satisfiability/challenge.hpp"
// The one place where the solver takes the boundary's SaveSolution and ErrorValue.
#include "entry/include/boundary/callbacks.hpp"

// The hyperparameters map is passed through by address and never read here, so its type
// is only declared: the parser stays out of every file that includes the solver.
namespace vek {
class HyperparametersMap;
} // namespace vek

namespace vek::kelvane {

// Takes the instance (read only), the host's callback and the optional hyperparameters
// map (accepted, not read). Reports the all-false assignment first and, when the search
// satisfies every clause within its budget, that assignment. Returns success (null);
// anything that goes wrong inside is an unrecoverable Failure.
ErrorValue* solve_challenge(const satisfiability::Challenge& challenge,
                            const SaveSolution& save_solution,
                            const HyperparametersMap* hyperparameters_map);

// Writes the algorithm's help line to standard output.
void help();

} // namespace vek::kelvane
