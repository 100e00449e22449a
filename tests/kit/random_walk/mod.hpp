// The kit's own test algorithm: a pure random walk. From a random assignment it picks an
// unsatisfied clause at random and flips a random variable of it, under the same flip
// budget as kelvane. Deliberately simple, so that a comparison with kelvane shows
// different behaviour; it is built for the tests only and never shipped.
#pragma once

#include "challenges/satisfiability/challenge.hpp"
#include "entry/include/boundary/callbacks.hpp"

// The hyperparameters map, passed through by address and never read.
namespace vek {
class HyperparametersMap;
} // namespace vek

namespace vek::random_walk {

// The solve_challenge contract of every algorithm: takes the instance (read only), the
// host's callback and the optional hyperparameters map (this one reads none). Reports the
// all-false assignment first and, when the walk satisfies every clause within its budget,
// that assignment. Returns success (null); anything that goes wrong is a Failure.
ErrorValue* solve_challenge(const satisfiability::Challenge& challenge,
                            const SaveSolution& save_solution,
                            const HyperparametersMap* hyperparameters_map);

// Writes the algorithm's help line to standard output.
void help();

} // namespace vek::random_walk
